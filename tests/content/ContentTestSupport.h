#pragma once

#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"

#include <QByteArray>
#include <QString>
#include <QSemaphore>
#include <QThreadPool>
#include <QWidget>

// A plug-in made from plain values, standing in for the plug-ins of later steps.
class FakePlugIn : public CVPlugIn {
public:
    FakePlugIn(const QString& identifier, int itemType, CVPlugInFormatList formats = {},
               QStringList pasteboardTypes = {})
        : m_identifier(identifier), m_itemType(itemType), m_formats(std::move(formats)),
          m_pasteboardTypes(std::move(pasteboardTypes))
    {
    }
    QString identifier() const override { return m_identifier; }
    int itemType() const override { return m_itemType; }
    CVPlugInFormatList supportedFileFormats() override { return m_formats; }
    QStringList readablePasteboardTypes() const override { return m_pasteboardTypes; }

    static CVPlugInFormatPointer format(const QStringList& fileTypes, const QString& identifier, int itemType)
    {
        return std::make_shared<CVPlugInFormat>(fileTypes, fileTypes.value(0), identifier, itemType);
    }
    static CVPlugInLoadList::Factory factory(const QString& identifier, int itemType, QStringList fileTypes = {},
                                             QStringList pasteboardTypes = {})
    {
        return [=]() -> std::unique_ptr<CVPlugIn> {
            CVPlugInFormatList formats;
            if (!fileTypes.isEmpty())
                formats.append(format(fileTypes, identifier, itemType));
            return std::make_unique<FakePlugIn>(identifier, itemType, formats, pasteboardTypes);
        };
    }

private:
    QString m_identifier;
    int m_itemType;
    CVPlugInFormatList m_formats;
    QStringList m_pasteboardTypes;
};

// A small PDF whose document information holds creator and subject (left out when empty).
QByteArray pdfWithInfo(const QString& creator, const QString& subject);

// Saves a picture of view as name.png into $CORVALE_EDITOR_SHOTS when that is set (to look at the
// editors by eye); does nothing otherwise.
void saveEditorShot(QWidget* view, const QString& name);

// Holds every thread of the global pool until released, so a background load waits where a slow
// file would keep it.
class BlockedThreadPool {
public:
    BlockedThreadPool()
    {
        for (int thread = 0; thread < QThreadPool::globalInstance()->maxThreadCount(); ++thread)
            QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~BlockedThreadPool() { release(); }
    void release()
    {
        m_gate.release(QThreadPool::globalInstance()->maxThreadCount() - m_released);
        m_released = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    QSemaphore m_gate;
    int m_released = 0;
};
