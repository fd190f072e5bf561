/*
 * Reads the custom widgets through Qt's accessibility interfaces and compares role, name,
 * description, state and actions with what the widgets show. One test walks a table of widget
 * factories, the next changes live widgets and triggers their actions, and the last looks at a
 * shown tooltip. Small helpers lead from a widget to its interface and on to one piece of data.
 * Timing matters in the second test: a button's action delivers its tap later, and the pill's name
 * is read once its animation has ended.
 */
#include "gui/custom/accessibility.hpp"

#include <functional>

#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "gui/custom/button.hpp"
#include "gui/custom/card_button.hpp"
#include "gui/custom/fancy_label.hpp"
#include "gui/custom/font_label.hpp"
#include "gui/custom/icon_button.hpp"
#include "gui/custom/toggle_pill.hpp"
#include "gui/custom/tooltip.hpp"
#include "support/i18n_language.hpp"

// The test main installs the interfaces right after the QApplication, as the
// program does.
namespace korvane::custom {
namespace {

QAccessibleInterface* iface(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// Fetches the interface anew on each call, so the answer reflects the widget's present state. The
// widget must have an interface.
QString name(QWidget* w) { return iface(w)->text(QAccessible::Name); }

// Also needs an action interface, which a label may lack; the table test asks for it before
// calling this.
QStringList actions(QWidget* w) { return iface(w)->actionInterface()->actionNames(); }

TEST(Accessibility, EachWidgetShowsItsRoleAndWhatItDrawsAsTheName) {
  // In Persian the tooltips carry directional isolates; the names do not.
  testsupport::LanguageScope lang("fa");
  struct Case {
    const char* what;
    // Builds the widget as a child of the page it is given, so the page frees it at the end of the
    // round.
    std::function<QWidget*(QWidget*)> make;
    QAccessible::Role role;
    QString name;
    QString description;
    // Empty for widgets that must not offer a press; otherwise the action that has to be in the
    // widget's list.
    QString action;
  };
  const QString press = QAccessibleActionInterface::pressAction();
  const Case cases[] = {
      {"button", [](QWidget* p) { return new Button("Login", {}, p); }, QAccessible::Button, "Login", "",
       press},
      {"card with a label", [](QWidget* p) { return new CardButton(new QLabel("50 GiB"), {}, p); },
       QAccessible::Button, "50 GiB", "", press},
      {"card with a layout of labels",
       [](QWidget* p) {
         auto* content = new QWidget;
         auto* box = new QVBoxLayout(content);
         // addWidget makes the labels children of content, and the expected name joins their texts
         // with a line break in layout order.
         box->addWidget(new QLabel("Monthly"));
         box->addWidget(new QLabel("30 days"));
         return new CardButton(content, {}, p);
       },
       QAccessible::Button, "Monthly\n30 days", "", press},
      {"icon-only button, named by its tooltip",
       [](QWidget* p) {
         auto* b = new CustomIconButton("", QIcon(), {}, p);
         b->SetTooltip([] { return QStringLiteral("Website"); });
         return b;
       },
       QAccessible::Button, "Website", "", press},
      {"icon button with text and tooltip",
       [](QWidget* p) {
         auto* b = new CustomIconButton("Logout", QIcon(), {}, p);
         // With a text present the tooltip becomes the description. In the case above there is no
         // text, so the tooltip is the name and the description stays empty.
         b->SetTooltip([] { return QStringLiteral("Sign out of this account"); });
         return b;
       },
       QAccessible::Button, "Logout", "Sign out of this account", press},
      {"font label",
       [](QWidget* p) { return new FontLabel("Status: Connected", i18n::TextAlign::Center, "", p); },
       QAccessible::StaticText, "Status: Connected", "", ""},
      {"fancy label",
       [](QWidget* p) {
         auto* l = new FancyLabel("Remaining Traffic", "12.5 GiB", p);
         QCoreApplication::processEvents();
         return l;
       },
       QAccessible::StaticText, "Remaining Traffic\n12.5 GiB", "", ""},
      {"pill", [](QWidget* p) { return new TogglePill(false, {}, p); }, QAccessible::CheckBox, "OFF", "",
       QAccessibleActionInterface::toggleAction()},
      {"pill without texts, named by its tooltip",
       [](QWidget* p) {
         auto* pill = new TogglePill(true, {}, p);
         // With both texts empty the pill draws no words, so its name has to come from the
         // tooltip.
         pill->SetTexts("", "");
         pill->SetTooltip([] { return QStringLiteral("Automatic DNS"); });
         return pill;
       },
       QAccessible::CheckBox, "Automatic DNS", "", QAccessibleActionInterface::toggleAction()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget page;
    QWidget* w = c.make(&page);
    QAccessibleInterface* i = iface(w);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), c.role);
    EXPECT_EQ(i->text(QAccessible::Name), c.name);
    EXPECT_EQ(i->text(QAccessible::Description), c.description);
    EXPECT_FALSE(i->state().disabled);
    if (c.action.isEmpty()) {
      // A missing action interface counts as zero presses, so a label passes with or without one.
      EXPECT_EQ(i->actionInterface() ? actions(w).count(QAccessibleActionInterface::pressAction()) : 0, 0);
    } else {
      ASSERT_NE(i->actionInterface(), nullptr);
      EXPECT_TRUE(actions(w).contains(c.action));
    }
    // A name set from outside wins over drawn text and tooltip, and the interface already held has
    // to report it.
    w->setAccessibleName("Given by the page");
    EXPECT_EQ(i->text(QAccessible::Name), "Given by the page");
  }
}

TEST(Accessibility, NamesAndStatesFollowTheWidgetsAndActionsActLikeATap) {
  QWidget page;
  auto* button = new Button("Connect", {}, &page);
  auto* pill = new TogglePill(false, {}, &page);
  auto* fancy = new FancyLabel("Remaining Time", "-", &page);
  pill->resize(90, 40);
  page.show();

  button->SetText("Disconnect");
  fancy->SetText("29 days");
  // FancyLabel setters may go through the event queue, so the queue is drained before the name is
  // read.
  QCoreApplication::processEvents();
  EXPECT_EQ(name(button), "Disconnect");
  EXPECT_EQ(name(fancy), "Remaining Time\n29 days");

  QSignalSpy tapped(button, &Button::tapped);
  iface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The pressed state is there as soon as the action returns, while the tap itself arrives only
  // after the press delay.
  EXPECT_TRUE(iface(button)->state().pressed);
  ASSERT_TRUE(tapped.wait(2000));
  EXPECT_FALSE(iface(button)->state().pressed);

  button->Disable();
  EXPECT_TRUE(iface(button)->state().disabled);
  EXPECT_FALSE(actions(button).contains(QAccessibleActionInterface::pressAction()));
  iface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Waits longer than Button's 90 ms delay, so a tap wrongly started by the disabled button would
  // show up as a second signal.
  QTest::qWait(150);
  EXPECT_EQ(tapped.count(), 1);

  EXPECT_TRUE(iface(pill)->state().checkable);
  EXPECT_FALSE(iface(pill)->state().checked);
  iface(pill)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(pill->Checked());
  EXPECT_TRUE(iface(pill)->state().checked);
  // The checked state flips at once, but the name is compared only after the animation, when the
  // pill reads "ON".
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pill->Animating(); }, 2000));
  EXPECT_EQ(name(pill), "ON");
  pill->SetDisabled(true);
  EXPECT_TRUE(iface(pill)->state().disabled);
  iface(pill)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // Still checked from the first toggle; had the disabled pill obeyed, this would now be false.
  EXPECT_TRUE(pill->Checked());
}

TEST(Accessibility, AShownTooltipIsAToolTipWithItsText) {
  QWidget page;
  page.resize(300, 300);
  auto* layer = new TooltipLayer(&page);
  auto* b = new CustomIconButton("", QIcon(), {}, &page);
  b->setGeometry(100, 100, 40, 40);
  b->SetTooltip([] { return QStringLiteral("Change Language"); });
  b->SetTooltipHost(layer);
  page.show();
  b->TooltipObject()->Show();
  // The bubble is looked up by type and object name among the page's descendants, so both are part
  // of what this test fixes.
  auto* bubble = page.findChild<tooltipBubble*>("tooltipBubble");
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(iface(bubble)->role(), QAccessible::ToolTip);
  EXPECT_EQ(name(bubble), "Change Language");
  EXPECT_EQ(iface(layer)->role(), QAccessible::Pane);
}

}  // namespace
}  // namespace korvane::custom
