/*
 * Supplies the file formats of encrypted items and builds the view shown for a locked one. The
 * format list is made on first request and then reused. An editor's loadView fills the view's box
 * with a lock image, title, item name and two buttons, then has the view measure and centre it.
 * The buttons decrypt nothing themselves: they pass the editor and the chosen action to one
 * handler shared by all editors. That handler has to be installed before a view is loaded, since
 * the buttons are enabled or disabled at that point.
 */
#include "content/EncryptedItemPlugIn/CVEncryptedItemPlugIn.h"

#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "util/CVEncryptedFileExtensions.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

CVEncryptedItemEditor::Handler& handler()
{
    // Being local to the function, it is built on first use, so setHandler works even during
    // static initialisation.
    static CVEncryptedItemEditor::Handler installed;
    return installed;
}

} // namespace

CVPlugInFormatList CVEncryptedItemPlugIn::supportedFileFormats()
{
    // createFormats appends, so without this test a second request would list each format twice.
    if (m_formats.isEmpty())
        createFormats();
    return m_formats;
}

void CVEncryptedItemPlugIn::createFormats()
{
    // Item types are spelled out because they don't follow the order of the list: Movie is fourth
    // with type 5, Sound fifth with type 4.
    const struct {
        const QString& type;
        int itemType;
        const char* name;
    } formats[] = {
        { CVEncryptedNoteFileExtension, 1, "Encrypted Note" },
        { CVEncryptedDocumentFileExtension, 2, "Encrypted Document" },
        { CVEncryptedImageFileExtension, 3, "Encrypted Image" },
        { CVEncryptedMovieFileExtension, 5, "Encrypted Movie" },
        { CVEncryptedSoundFileExtension, 4, "Encrypted Sound" },
        { CVEncryptedBookmarkFileExtension, 6, "Encrypted Bookmark" },
        { CVEncryptedWebPageFileExtension, 7, "Encrypted Web Page" },
    };
    for (const auto& format : formats)
        m_formats.append(std::make_shared<CVPlugInFormat>(QStringList { format.type },
            platform::localizedString(QString::fromLatin1(format.name)), classIdentifier(), format.itemType));
}

CVPlugInEditor* CVEncryptedItemPlugIn::editorForItem(CVItem* item)
{
    return new CVEncryptedItemEditor(item, this);
}

// -- View

CVEncryptedItemView::CVEncryptedItemView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EncryptedItemView"));
    m_contentBox = new QFrame(this);
    m_contentBox->setObjectName(QStringLiteral("contentBox"));
    m_contentBox->setFrameShape(QFrame::StyledPanel);
}

void CVEncryptedItemView::resizeSubviewsWithOldSize()
{
    const QSize box = m_contentBox->size();
    // Floor also rounds down below zero: a box 280 wide goes to 10 in a view 301 wide (from 10.5),
    // and to -5 in one 271 wide (from -4.5), where a plain cast would give -4.
    m_contentBox->move(int(std::floor(0.5 * (width() - box.width()))), int(std::floor(0.5 * (height() - box.height()))));
}

void CVEncryptedItemView::fitContentBox()
{
    QLayout* layout = m_contentBox->layout();
    if (!layout)
        return;
    layout->activate();
    const int width = std::clamp(layout->sizeHint().width(), MinimumBoxWidth, MaximumBoxWidth);
    // The height must follow the clamped width: a hint 600 wide is cut to 420, and the wrapped
    // name may then need more lines than the hint allowed for.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    m_contentBox->setFixedSize(width, height);
    resizeSubviewsWithOldSize();
}

void CVEncryptedItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    resizeSubviewsWithOldSize();
}

void CVEncryptedItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The host's fonts apply once the view is in its tree: the box is measured again in them.
    fitContentBox();
}

// -- Editor

void CVEncryptedItemEditor::setHandler(Handler installed)
{
    handler() = std::move(installed);
}

QWidget* CVEncryptedItemEditor::loadView()
{
    auto* view = new CVEncryptedItemView;
    QFrame* box = view->contentBox();
    auto* layout = new QVBoxLayout(box);
    auto* lock = new QLabel;
    lock->setObjectName(QStringLiteral("encryptedItemLock"));
    lock->setAlignment(Qt::AlignCenter);
    // The program's lock image (the toolbar's Encrypt image), when the program carries its images.
    const QPixmap image(QStringLiteral(":/images/Encrypt.png"));
    if (!image.isNull())
        lock->setPixmap(image.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(lock);
    auto* title = new QLabel(platform::localizedString(QStringLiteral("This item is encrypted.")));
    title->setObjectName(QStringLiteral("encryptedItemTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* name = new QLabel(item() ? item()->name() : QString());
    name->setObjectName(QStringLiteral("encryptedItemName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    layout->addWidget(name);
    auto* buttons = new QHBoxLayout;
    auto* view_ = new QPushButton(platform::localizedString(QStringLiteral("View")));
    view_->setObjectName(QStringLiteral("viewItemButton"));
    auto* decrypt = new QPushButton(platform::localizedString(QStringLiteral("Decrypt")));
    decrypt->setObjectName(QStringLiteral("decryptItemButton"));
    view_->setEnabled(bool(handler()));
    decrypt->setEnabled(bool(handler()));
    // The lambda drops the signal's checked flag, which could not be passed as the sender pointer.
    connect(view_, &QPushButton::clicked, this, [this] { viewItem(); });
    connect(decrypt, &QPushButton::clicked, this, [this] { decryptItem(); });
    buttons->addWidget(view_);
    buttons->addWidget(decrypt);
    layout->addLayout(buttons);
    view->fitContentBox();
    return view;
}

void CVEncryptedItemEditor::viewItem(QObject*)
{
    // This can be invoked without the button, and calling an empty std::function throws, so the
    // handler is tested again.
    if (handler())
        handler()(this, Action::View);
}

void CVEncryptedItemEditor::decryptItem(QObject*)
{
    if (handler())
        handler()(this, Action::Decrypt);
}
