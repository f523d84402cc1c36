#pragma once

#include <QString>

// What the application's openers need of any document they open: its title, which names the
// document's window and which an opener may set once the window is shown.
class CDocument {
public:
    virtual ~CDocument() = default;
    virtual QString GetTitle() const = 0;
    virtual void SetTitle(const QString& title) = 0;
};
