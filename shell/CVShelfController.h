#pragma once

#include <QObject>

#include <memory>

class CVImportInfo;

// The shelf, the floating window at a screen edge. A stand-in until the shelf arrives: it notes each
// request in CVStandInLog.
class CVShelfController : public QObject {
    Q_OBJECT

public:
    CVShelfController();

    // Brings the shelf's window to the front without making it key.
    void orderFront();
    void close();
    // Makes the shelf's window key and brings it to the front.
    void makeKeyAndOrderFront();
    // The shelf's panes.
    Q_INVOKABLE void showLibraryView(QObject* sender);
    Q_INVOKABLE void showLibraryViewAndFind(QObject* sender);
    Q_INVOKABLE void showFavoritesView(QObject* sender);
    Q_INVOKABLE void showNoteView(QObject* sender);
    // The shelf's import view, where the user sets the options of an import before it runs.
    void showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info);
    // Saves the quick note.
    Q_INVOKABLE void saveDocument(QObject* sender);
};
