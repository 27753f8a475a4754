/*
 * Checks that a ModalAnswer closes the modal window it meets, by a standard button, by a button's
 * text or by a callback, and then reports what the window showed. The answer is created before the
 * window opens, because exec() and the static QMessageBox functions block until the window closes.
 * The details it recorded are compared after they return.
 */
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using testsupport::ModalAnswer;

class TestModalAnswer : public QObject
{
    Q_OBJECT
private slots:
    void standardButton_data()
    {
        QTest::addColumn<int>("press");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }

    void standardButton()
    {
        QFETCH(int, press);
        ModalAnswer box{QMessageBox::StandardButton(press)};
        // No is the default button, so the Yes row passes only if the requested button was
        // pressed, not the default one.
        const int result = QMessageBox::question(nullptr, QStringLiteral("Replace file"), QStringLiteral("Replace it?"),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        QCOMPARE(result, press);
        QVERIFY(box.answered());
        QCOMPARE(box.className(), QStringLiteral("QMessageBox"));
        QCOMPARE(box.title(), QStringLiteral("Replace file"));
        QCOMPARE(box.text(), QStringLiteral("Replace it?"));
        QCOMPARE(box.buttonTexts().size(), 2);
    }

    void buttonText()
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Test again or new recording"), QStringLiteral("?"));
        box.addButton(QStringLiteral("Test again"), QMessageBox::NoRole);
        // The ampersand marks a keyboard shortcut. The answer is armed with the text without it,
        // and buttonTexts() has to list the button that way too.
        QAbstractButton* fresh = box.addButton(QStringLiteral("New &recording"), QMessageBox::YesRole);
        box.addButton(QStringLiteral("Abort"), QMessageBox::RejectRole);
        ModalAnswer answer("New recording");
        box.exec();
        QCOMPARE(box.clickedButton(), fresh);
        QStringList offered = answer.buttonTexts();
        // A message box orders its buttons by role and platform, so the texts are sorted before
        // they are compared.
        offered.sort();
        QCOMPARE(offered, QStringList({"Abort", "New recording", "Test again"}));
    }

    // The second answer serves the box that the first answer's button opens.
    void nestedWindowsInArmingOrder()
    {
        QMessageBox outer(QMessageBox::Information, QStringLiteral("outer"), QStringLiteral("first"),
                          QMessageBox::Ok | QMessageBox::Cancel);
        QString innerTitle;
        // The inner box opens within the click on Ok and blocks in its own event loop, so
        // outer.exec() returns only after the inner box is answered as well.
        connect(outer.button(QMessageBox::Ok), &QPushButton::clicked, this, [&] {
            QMessageBox::warning(nullptr, QStringLiteral("inner"), QStringLiteral("second"));
        });
        // Both answers are armed before either box is open. Their order alone decides that first
        // takes outer and second takes inner.
        ModalAnswer first(QMessageBox::Ok);
        ModalAnswer second(QMessageBox::Ok);
        QCOMPARE(outer.exec(), int(QMessageBox::Ok));
        QCOMPARE(first.title(), QStringLiteral("outer"));
        QCOMPARE(second.title(), QStringLiteral("inner"));
        QCOMPARE(second.text(), QStringLiteral("second"));
    }

    void dialogWithoutButtonBox_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("Ok accepts") << int(QMessageBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("Cancel rejects") << int(QMessageBox::Cancel) << int(QDialog::Rejected);
    }

    void dialogWithoutButtonBox()
    {
        QFETCH(int, press);
        QFETCH(int, result);
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("plain"));
        // The dialog has no button to press, so the answer has to turn Ok into accept and Cancel
        // into reject.
        ModalAnswer answer{QMessageBox::StandardButton(press)};
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(answer.className(), QStringLiteral("QDialog"));
    }

    void actionGetsTheWindow()
    {
        QDialog dialog;
        QWidget* seen = nullptr;
        ModalAnswer answer([&](QWidget* window) {
            seen = window;
            // 7 is neither Accepted nor Rejected, so this result can come from the callback alone.
            static_cast<QDialog*>(window)->done(7);
        });
        QCOMPARE(dialog.exec(), 7);
        QCOMPARE(seen, &dialog);
    }

    void waitsForALaterWindow()
    {
        ModalAnswer box(QMessageBox::Ok);
        // The box opens from the event loop 50 ms later, so the answer is still unused on the next
        // line and wait() has to let events run.
        QTimer::singleShot(50, this, [] { QMessageBox::information(nullptr, QStringLiteral("later"), QStringLiteral("x")); });
        QVERIFY(!box.answered());
        QVERIFY(box.wait());
        QCOMPARE(box.title(), QStringLiteral("later"));
    }

    void unusedAnswerLeavesNextWindowsAlone()
    {
        {
            // Its scope ends before a window opens. If it stayed armed, it would press Cancel in
            // the box below and the comparison with Ok would fail.
            ModalAnswer unused(QMessageBox::Cancel);
        }
        ModalAnswer used(QMessageBox::Ok);
        QCOMPARE(QMessageBox::question(nullptr, QStringLiteral("q"), QStringLiteral("q"), QMessageBox::Ok | QMessageBox::Cancel),
                 int(QMessageBox::Ok));
    }
};

QVN_GUITEST_MAIN(TestModalAnswer)
#include "test_modalanswer.moc"
