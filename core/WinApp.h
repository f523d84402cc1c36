#pragma once

#include <memory>
#include <vector>

#include "core/DocTemplate.h"

// The running application as modules that add document types see it: the list of document
// templates, in the order they were added. The application object registers itself while it
// lives; a module loaded without one adds nothing.
class CWinApp {
public:
    // The running application, or nullptr.
    static CWinApp* AfxGetApp();

    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    // The index-th template added, or nullptr.
    CDocTemplate* GetDocTemplate(size_t index) const;
    size_t GetDocTemplateCount() const { return m_templates.size(); }

protected:
    CWinApp();
    ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    void RemoveDocTemplates() { m_templates.clear(); }

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};
