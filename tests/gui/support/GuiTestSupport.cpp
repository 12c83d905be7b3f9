/*
 * Opens generated samples through a Session and drives widgets with synthetic mouse and key
 * events, so the widgets' own focus and editing code runs.
 */
#include "support/GuiTestSupport.h"

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "support/Samples.h"

namespace quarn::test {

OpenedSample::OpenedSample() : folder(makeTempDir("gui")) {
  fillDefaults(settings, folder.c_str());
  session = std::make_unique<Session>(settings, ui);
}

bool OpenedSample::open(const std::string& sampleName) {
  return session->openFile(samplePath(sampleName)) == OpenResult::Opened;
}

bool showActive(QWidget* window) {
  window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  return QTest::qWaitForWindowActive(window);
}

void clickBox(QAbstractButton* box) {
  // A box 300 wide is clicked at x = 8, one only 10 wide at x = 5, still inside it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(std::min(8, box->width() / 2), box->height() / 2));
}

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus(Qt::MouseFocusReason);
  edit->selectAll();
  // Typing an empty text would send no keys and leave the selected old text standing.
  if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
  else QTest::keyClicks(edit, text);
}

void typeAndLeave(QLineEdit* edit, const QString& text) {
  typeInto(edit, text);
  QTest::keyClick(edit, Qt::Key_Tab);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

}  // namespace quarn::test
