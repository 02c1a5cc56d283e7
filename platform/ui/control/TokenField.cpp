/*
 * Turns typed text into a list of represented objects and back, and draws that list as capsules
 * when no editor is open. The cell's value is the list of objects; editingString joins their texts
 * for the editor, and on commit takeEditedString splits the text and matches it against the
 * current objects. The token delegate is asked first for texts, objects and pasteboard data, with
 * plain strings as the fallback. Commits, cut and paste store through Control::setObjectValue,
 * which bypasses the overrides that rewrite an open editor.
 */
#include "platform/ui/control/TokenField.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/control/TokenFieldDelegate.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/window/FieldEditor.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

#include <cmath>

namespace platform {

TokenField::TokenField(const QRectF& frame, QWidget* parent)
    : TextField(frame, parent), m_completer(new QCompleter(this)), m_completionModel(new QStringListModel(this))
{
    m_completer->setModel(m_completionModel);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& completion) {
        FieldEditor* editor = currentEditor();
        if (!editor)
            return;
        // The completion replaces the token being typed.
        QString text = editor->text();
        // Looks back for the last tokenizer to find where the token being typed begins. In "red,
        // gr" the comma is at 3, so start is 4, and choosing "green" gives "red, green". Without a
        // tokenizer start stays 0 and the whole text is replaced.
        int start = 0;
        for (int i = int(text.size()) - 1; i >= 0; --i)
            if (m_tokenizers.contains(text.at(i))) {
                start = i + 1;
                break;
            }
        text = text.left(start) + (start > 0 ? QStringLiteral(" ") : QString()) + completion;
        editor->setText(text);
        m_completions.clear();
    });
    Control::setObjectValue(QVariantList());
}

TokenField::~TokenField() = default;

QStringList TokenField::tokensFromString(const QString& text) const
{
    QStringList tokens;
    QString current;
    // A tokenizer closes the current token, and text left at the end counts as a token too: " a,
    // b,,c" gives a, b and c.
    for (const QChar c : text) {
        if (m_tokenizers.contains(c)) {
            if (!current.trimmed().isEmpty())
                tokens.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.trimmed().isEmpty())
        tokens.append(current.trimmed());
    return tokens;
}

void TokenField::setObjectValue(const QVariant& value)
{
    QVariantList objects;
    // A list is taken as the objects themselves. Another value is split as a string, without
    // asking the delegate for represented objects, and a null value empties the field.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        objects = value.toList();
    else if (!value.isNull())
        for (const QString& token : tokensFromString(value.toString()))
            objects.append(token);
    // The same tokens coming back (a binding answering the field's own change) leave the editor as the
    // user has it: its caret, and the separator waiting for the next token.
    FieldEditor* editor = currentEditor();
    if (editor && objects == this->objects()) {
        Control::setObjectValue(objects);
        return;
    }
    TextField::setObjectValue(objects);
}

void TokenField::returnPressed()
{
    TextField::returnPressed();
    FieldEditor* editor = currentEditor();
    if (!editor)
        return;
    // The text is rebuilt from the committed objects, which also tidies it: "a,,b" becomes "a, b,
    // " with the caret at the end. This replaces the base method's selection of all text, under
    // which the next key would overwrite the tokens.
    const QString text = editingString();
    editor->setText(text.isEmpty() ? text : text + QString(m_tokenizers.at(0)) + QLatin1Char(' '));
    editor->end(false);
}

QString TokenField::displayString(const QVariant& object)
{
    if (m_tokenDelegate)
        if (std::optional<QString> text = m_tokenDelegate->displayStringForRepresentedObject(this, object))
            return *text;
    return object.toString();
}

QString TokenField::editingStringFor(const QVariant& object)
{
    // An empty optional passes the question on to displayString and from there to the object's
    // toString; an empty string inside the optional is an answer and is used.
    if (m_tokenDelegate)
        if (std::optional<QString> text = m_tokenDelegate->editingStringForRepresentedObject(this, object))
            return *text;
    return displayString(object);
}

QStringList TokenField::tokens() const
{
    QStringList texts;
    auto* self = const_cast<TokenField*>(this);
    for (const QVariant& object : objects())
        texts.append(self->displayString(object));
    return texts;
}

QString TokenField::editingString() const
{
    // at(0) is valid because setTokenizingCharacterSet puts a comma in place of an empty set. An
    // object's editing string must not contain a tokenizing character itself, or a later commit
    // splits it into several tokens.
    const QString separator = QString(m_tokenizers.at(0)) + QLatin1Char(' ');
    QStringList texts;
    auto* self = const_cast<TokenField*>(this);
    for (const QVariant& object : objects())
        texts.append(self->editingStringFor(object));
    return texts.join(separator);
}

QVariantList TokenField::addedObjects(const QVariantList& objects, int index)
{
    return m_tokenDelegate ? m_tokenDelegate->shouldAddObjects(this, objects, index) : objects;
}

void TokenField::takeEditedString(const QString& text)
{
    // Tokens that still read as before keep their objects; new text becomes new objects.
    const QVariantList previous = objects();
    QVariantList result;
    for (const QString& token : tokensFromString(text)) {
        bool kept = false;
        // The first object with the same editing text wins, and it stays available: the same token
        // typed twice gives the same object twice.
        for (const QVariant& object : previous)
            if (editingStringFor(object) == token) {
                result.append(object);
                kept = true;
                break;
            }
        if (kept)
            continue;
        QVariant object = token;
        if (m_tokenDelegate)
            if (std::optional<QVariant> represented = m_tokenDelegate->representedObjectForEditingString(this, token))
                object = *represented;
        // Kept objects skip the delegate; new ones are offered one at a time with the position
        // they would take. With A and B present, "A, x, B" asks about x at index 1. An empty
        // answer drops the token.
        result.append(addedObjects({ object }, int(result.size())));
    }
    Control::setObjectValue(result);
}

bool TokenField::writeObjectsToPasteboard(const QVariantList& objects, Pasteboard& pasteboard)
{
    // True or false from the delegate is the final result; an empty optional falls through to the
    // plain string form.
    if (m_tokenDelegate)
        if (std::optional<bool> written = m_tokenDelegate->writeRepresentedObjects(this, objects, pasteboard))
            return *written;
    QStringList texts;
    for (const QVariant& object : objects)
        texts.append(editingStringFor(object));
    pasteboard.declareTypes({ PasteboardType::String }, nullptr);
    return pasteboard.setString(texts.join(QString(m_tokenizers.at(0)) + QLatin1Char(' ')), PasteboardType::String);
}

void TokenField::copy(QObject*)
{
    if (!objects().isEmpty())
        writeObjectsToPasteboard(objects(), Pasteboard::generalPasteboard());
}

void TokenField::cut(QObject* sender)
{
    if (objects().isEmpty() || !isEditable())
        return;
    // The field is emptied after a successful write and not otherwise, so a failed cut loses no
    // tokens.
    if (writeObjectsToPasteboard(objects(), Pasteboard::generalPasteboard()))
        Control::setObjectValue(QVariantList());
}

void TokenField::paste(QObject*)
{
    if (!isEditable())
        return;
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    QVariantList pasted;
    std::optional<QVariantList> read = m_tokenDelegate ? m_tokenDelegate->readFromPasteboard(this, pasteboard) : std::nullopt;
    // An empty list from the delegate counts as an answer: the pasteboard's string is then not
    // tried and nothing is pasted.
    if (read) {
        pasted = *read;
    } else {
        for (const QString& token : tokensFromString(pasteboard.stringForType(PasteboardType::String))) {
            QVariant object = token;
            if (m_tokenDelegate)
                if (std::optional<QVariant> represented = m_tokenDelegate->representedObjectForEditingString(this, token))
                    object = *represented;
            pasted.append(object);
        }
    }
    if (pasted.isEmpty())
        return;
    QVariantList result = objects();
    // Unlike typed tokens, pasted objects are offered to the delegate as one batch, with the index
    // the first would take.
    result.append(addedObjects(pasted, int(result.size())));
    Control::setObjectValue(result);
    sendAction(action(), target());
}

void TokenField::beginEditing()
{
    TextField::beginEditing();
    if (FieldEditor* editor = currentEditor())
        editor->setCompleter(m_completer);
}

void TokenField::endEditing(bool cancelled)
{
    // The completer has to come off while the editor is still known: once the base call has ended
    // the edit, currentEditor() is null and the window's editor could carry this completer to
    // another field.
    if (FieldEditor* editor = currentEditor())
        editor->setCompleter(nullptr);
    m_completions.clear();
    TextField::endEditing(cancelled);
}

void TokenField::textDidChange()
{
    TextField::textDidChange();
    FieldEditor* editor = currentEditor();
    if (!editor || !m_tokenDelegate)
        return;
    const QString text = editor->text();
    QStringList typed = tokensFromString(text);
    // Text that ends in a tokenizer has no token in progress: "red," hides the popup, while "red,
    // gr" asks for completions of "gr" at token index 1.
    const bool endsWithTokenizer = !text.isEmpty() && m_tokenizers.contains(text.back());
    const QString substring = endsWithTokenizer || typed.isEmpty() ? QString() : typed.last();
    m_completions.clear();
    if (substring.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    int selected = -1;
    m_completions = m_tokenDelegate->completionsForSubstring(this, substring, int(typed.size()) - 1, &selected);
    m_completionModel->setStringList(m_completions);
    if (m_completions.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
    // The delegate may leave selected at -1 for no preselection; a row outside the list is ignored
    // as well.
    if (selected >= 0 && selected < m_completions.size())
        m_completer->popup()->setCurrentIndex(m_completionModel->index(selected));
}

void TokenField::drawRect(const QRectF& dirtyRect)
{
    if (currentEditor()) {
        TextField::drawRect(dirtyRect);
        return;
    }
    GraphicsContext* context = GraphicsContext::current();
    const QStringList list = tokens();
    if (!context || list.isEmpty()) {
        TextField::drawRect(dirtyRect);
        return;
    }
    // Frame and background without the text, then one rounded token per entry.
    const QVariant value = cell()->objectValue();
    cell()->setObjectValue(QString());
    const QString placeholder = placeholderString();
    textFieldCell()->setPlaceholderString(QString());
    cell()->drawWithFrame(bounds(), this);
    cell()->setObjectValue(value);
    textFieldCell()->setPlaceholderString(placeholder);
    const QList<QRectF> boxes = tokenRects();
    TextAttributes attributes = cell()->textAttributes();
    attributes.lineBreakMode = LineBreakMode::Clipping;
    // There may be fewer boxes than tokens, so the boxes set the limit; both lists run in the same
    // order, so i fits both.
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const QRectF box = boxes.at(i);
        BezierPath capsule = BezierPath::bezierPathWithRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
        context->setFillColor(Color::calibratedRGB(0.87, 0.91, 0.98));
        context->fillPath(capsule);
        context->setStrokeColor(Color::calibratedRGB(0.64, 0.74, 0.93));
        context->strokePath(capsule);
        context->drawString(list.at(i), box.adjusted(6, 1, -4, 0), attributes);
    }
}

QList<QRectF> TokenField::tokenRects() const
{
    QList<QRectF> boxes;
    const QRectF area = cell()->titleRectForBounds(bounds());
    TextAttributes attributes = cell()->textAttributes();
    attributes.lineBreakMode = LineBreakMode::Clipping;
    double x = area.x();
    for (const QString& token : tokens()) {
        const QSizeF size = GraphicsContext::sizeOfString(token, attributes);
        // A text 30.2 wide and 13.4 high in an area 22 high gives a box 43 wide (31 + 12) and 16
        // high (14 + 2), placed floor(6.6 / 2) = 3 below the area's top. The next box starts 46
        // further right.
        const QRectF box(x, area.y() + std::floor((area.height() - size.height() - 2) / 2), std::ceil(size.width()) + 12,
                         std::ceil(size.height()) + 2);
        // A token that starts inside the area is kept even if it runs over the right edge; from
        // the first that starts beyond it, tokens get no box and so can't be hit or dragged.
        if (box.left() > area.right())
            break;
        boxes.append(box);
        x = box.right() + 3;
    }
    return boxes;
}

int TokenField::tokenIndexAtPoint(const QPointF& point) const
{
    const QList<QRectF> boxes = tokenRects();
    for (qsizetype i = 0; i < boxes.size(); ++i)
        if (boxes.at(i).contains(point))
            return int(i);
    return -1;
}

void TokenField::placeCaretAfterTokens()
{
    // Editing that a click started shows the tokens all selected, nothing typed yet: the caret goes after
    // them and their separator, so what the user types next is a new token, not a replacement of them all.
    FieldEditor* editor = currentEditor();
    if (!editor || !isEditable())
        return;
    const QString text = editingString();
    // Once the separator is added, the editor's text differs from editingString, so a further
    // click leaves the caret where the user put it.
    if (text.isEmpty() || editor->text() != text || editor->selectedText() != text)
        return;
    editor->setText(text + QString(m_tokenizers.at(0)) + QLatin1Char(' '));
    editor->end(false);
}

void TokenField::mouseDown(const Event& event)
{
    const int index = currentEditor() ? -1 : tokenIndexAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    if (index < 0 || !isEnabled()) {
        TextField::mouseDown(event);
        placeCaretAfterTokens();
        return;
    }
    // The next drag or release decides what the press meant. On a release the original press goes
    // to the base class, which starts editing.
    const Event next = Application::sharedApplication().nextEventMatchingMask(
        Event::maskFor(Event::Type::LeftMouseDragged) | Event::maskFor(Event::Type::LeftMouseUp), -1);
    if (next.type() != Event::Type::LeftMouseDragged) {
        TextField::mouseDown(event);
        placeCaretAfterTokens();
        return;
    }
    const QVariant object = objects().value(index);
    Pasteboard& pasteboard = Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
    // False here, whether from the delegate or the pasteboard, stops the drag before it starts.
    if (!writeObjectsToPasteboard({ object }, pasteboard))
        return;
    const QRectF box = tokenRects().value(index);
    const Image image = cacheDisplayInRect(box);
    // The image's bottom left in these flipped coordinates is the box's bottom edge.
    dragImage(image.bitmap(), QPointF(box.left(), box.bottom()), pasteboard, true);
}

} // namespace platform
