#include "core/WinApp.h"

namespace {
CWinApp* g_application = nullptr;
}

CWinApp::CWinApp() {
    g_application = this;
}

CWinApp::~CWinApp() {
    if (g_application == this)
        g_application = nullptr;
}

CWinApp* CWinApp::AfxGetApp() {
    return g_application;
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
    if (docTemplate)
        m_templates.push_back(std::move(docTemplate));
}

CDocTemplate* CWinApp::GetDocTemplate(size_t index) const {
    return index < m_templates.size() ? m_templates[index].get() : nullptr;
}
