#pragma once

#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/view/View.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace test {

// Answers password panels in turn: the button, and what to type into the accessory's fields first.
class PanelPresenter : public platform::Presenter {
public:
    struct Answer {
        qint64 code = 0;
        QString password = {};
        QString verify = {};
        std::optional<bool> save = {};
        QString newPassword = {}; // the change of password: old in password, new here, verification in verify
    };
    QList<Answer> answers;
    QStringList messages;
    QStringList informative;
    // The frame of each alert's accessory (empty without one): the alert lays it out by that frame.
    QList<QSizeF> accessorySizes;

    qint64 runAlert(platform::Alert& alert) override
    {
        messages << alert.messageText();
        informative << alert.informativeText();
        accessorySizes << (alert.accessoryView() ? alert.accessoryView()->frame().size() : QSizeF());
        if (answers.isEmpty())
            return -1001;
        const Answer answer = answers.takeFirst();
        if (QWidget* view = alert.accessoryView()) {
            for (auto* field : view->findChildren<QLineEdit*>()) {
                const QString name = field->objectName();
                if (name == QStringLiteral("verifyPasswordField") || name == QStringLiteral("verifyNewPasswordField"))
                    field->setText(answer.verify);
                else if (name == QStringLiteral("newPasswordField"))
                    field->setText(answer.newPassword);
                else
                    field->setText(answer.password);
            }
            for (auto* box : view->findChildren<QCheckBox*>())
                if (answer.save)
                    box->setChecked(*answer.save);
        }
        return answer.code;
    }
    void beginAlertSheet(platform::Alert& alert, platform::Window&, std::function<void(qint64)> done) override { done(runAlert(alert)); }
    qint64 runSavePanel(platform::SavePanel&) override { return 0; }
    void beginSavePanelSheet(platform::SavePanel&, platform::Window&, std::function<void(qint64)> done) override { done(0); }
    void presentSheet(platform::Window&, platform::Window&) override {}
    void showPanel(platform::Window&) override {}
    QStringList runToolbarCustomization(platform::Toolbar&) override { return {}; }
};

} // namespace test
