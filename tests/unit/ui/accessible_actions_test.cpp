// What a screen reader does through the accessibility interface: pressing a
// button or toggling a switch acts as a click would, a disabled one does
// nothing, and a failed answer's sentence is in the tree as an alert.
#include "UiRegistration.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>

namespace quorvel {
namespace {

// Each test loads one QML snippet into a shown window and drives its items through
// QAccessibleInterface.
class AccessibleActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Switched on before any item is created.
        QAccessible::setActive(true);
        registerCoreSingletons();
        // Lets the snippet's "import Quorvel" resolve from the resource-compiled modules.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    QQuickItem* load(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        // The imports are prepended so each test body is just its root object; the qrc URL gives
        // the component a base location while the text comes from body.
        component.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport Quorvel\n" + body,
                          QUrl(QStringLiteral("qrc:/test/Actions.qml")));
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Owned here and replaced on the next load; declared after window, so it is destroyed
        // before the window and engine.
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root)
            return nullptr;
        root->setParentItem(window.contentItem());
        window.resize(400, 600);
        window.show();
        return root.get();
    }

    QAccessibleInterface* accessibleOf(const char* objectName)
    {
        // Looks the item up by objectName anywhere under the root; a missing item fails the test
        // and yields null.
        auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(objectName));
        EXPECT_TRUE(item) << objectName;
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(AccessibleActionsTest, PressingOrTogglingActsAsAClickOnEverySharedButton)
{
    ASSERT_TRUE(load(R"(
Column {
    property int clicks: 0
    PressableButton { objectName: "plain"; onClicked: parent.clicks++ }
    PressableButton { objectName: "disabled"; enabled: false; onClicked: parent.clicks++ }
    TextButton { objectName: "text"; text: "Go"; onClicked: parent.clicks++ }
    ToggleSwitch { objectName: "switch"; onToggled: parent.clicks++ }
    ToggleCheckBox { objectName: "checkBox"; onToggled: parent.clicks++ }
    ChoiceButton { objectName: "radio"; onToggled: parent.clicks++ }
}
)"));
    // Each row gives the action expected among the item's action names, the click count after
    // doing it once, and checked afterwards.
    const struct {
        const char* objectName;
        QString action;
        int clicks;
        bool checked;
    } cases[] = {
        {"plain", QAccessibleActionInterface::pressAction(), 1, false},
        {"disabled", QAccessibleActionInterface::pressAction(), 0, false},
        {"text", QAccessibleActionInterface::pressAction(), 1, false},
        {"switch", QAccessibleActionInterface::toggleAction(), 1, true},
        {"checkBox", QAccessibleActionInterface::toggleAction(), 1, true},
        {"radio", QAccessibleActionInterface::pressAction(), 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objectName);
        // Reset for each row so the count covers this one action only.
        root->setProperty("clicks", 0);
        QAccessibleInterface* accessible = accessibleOf(c.objectName);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(c.action));
        // The disabled button still lists the press action, but its handler must not run.
        accessible->actionInterface()->doAction(c.action);
        EXPECT_EQ(root->property("clicks").toInt(), c.clicks);
        auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(c.objectName));
        // The radio button becomes checked by a press, the switch and check box by a toggle; the
        // push buttons stay unchecked.
        EXPECT_EQ(item->property("checked").toBool(), c.checked);
    }
}

TEST_F(AccessibleActionsTest, AServiceKeyFieldSaysWhoseKeyItTakes)
{
    ASSERT_TRUE(load(R"(
Column {
    width: 360
    ServiceEditor {
        width: 360
        serviceId: "a"; name: "Ollama"; url: "http://localhost:11434/v1"; protocol: "auto"
        resolvedProtocol: ""; needsKey: true; keyStatus: "none"; keyNote: ""; isCurrent: true
        isSaved: true; fromCommandLine: false; testState: ""; testMessage: ""
    }
}
)"));
    // serviceKey is found inside the ServiceEditor; its accessible name carries the service's
    // name.
    QAccessibleInterface* field = accessibleOf("serviceKey");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("API Key for Ollama"));
}

TEST_F(AccessibleActionsTest, AFailedAnswersSentenceIsAnAlertThatAppearsWithItsCard)
{
    ASSERT_TRUE(load(R"(
Item {
    width: 360; height: 300
    property bool failed: false
    Loader {
        width: 360
        active: parent.failed
        sourceComponent: ErrorMessageView {
            width: 360
            errorMessage: "The service could not answer (500)."
            canRegenerate: true
        }
    }
}
)"));
    // The Loader is inactive, so the error view and its errorText do not exist yet.
    EXPECT_FALSE(root->findChild<QQuickItem*>(QStringLiteral("errorText")));
    // Activating the Loader creates the card, and the alert is looked up right after.
    root->setProperty("failed", true);
    QAccessibleInterface* sentence = accessibleOf("errorText");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->role(), QAccessible::AlertMessage);
    EXPECT_EQ(sentence->text(QAccessible::Name), QStringLiteral("The service could not answer (500)."));
}

}  // namespace
}  // namespace quorvel
