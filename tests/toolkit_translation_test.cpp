// The toolkit's own texts follow the user's language where Qt's translations
// for it are installed (the program runs as a German user's), while
// the program's own texts stay as they are written.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "Unit1.h"

// Where this build has the translations to be had (KT_TRANSLATIONS_EXPECTED:
// the system's on Linux, the build's own where it ships them) and the run
// must not skip (CI sets KT_TESTS_MUST_RUN or KT_SMOKE_REQUIRED), their
// absence fails the test instead of skipping it.
static bool TranslationsRequired() {
    const auto set = [](const char* name) { return qEnvironmentVariable(name) == QLatin1String("1"); };
    return KT_TRANSLATIONS_EXPECTED && (set("KT_TESTS_MUST_RUN") || set("KT_SMOKE_REQUIRED"));
}

TEST(ToolkitTranslation, TheToolkitsTextsFollowTheUsersLanguageAndTheProgramsStay) {
    // Where the application looks: Qt's folder, then translations/ beside
    // the program (the Windows build and packages carry them there).
    std::string looked;
    bool installed = false;
    for (const std::string& folder : TApplication::ToolkitTranslationFolders()) {
        installed = installed || QFile::exists(QString::fromStdString(folder) + QStringLiteral("/qtbase_de.qm"));
        looked += " " + folder;
    }
    if (!installed) {
        if (TranslationsRequired())
            FAIL() << "Qt's German translation is in none of" << looked << ", and this run must not skip";
        GTEST_SKIP() << "Qt's German translation is in none of" << looked;
    }
    ASSERT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");

    Application->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
    Form1->Show();
    EXPECT_EQ(Form1->Caption(), "Form1");
    EXPECT_EQ(Form1->Button1->Caption(), "Apply");
    EXPECT_EQ(Form1->Button2->Caption(), "Cancel");
    EXPECT_EQ(Form1->DBNavigator1->Button(nbDelete)->toolTip().toStdString(), "Delete record");

    // The question before a deletion: the program's question, the toolkit's buttons.
    std::string question, ok, cancel;
    int tries = 0;
    std::function<void()> answer = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            question = box->text().toStdString();
            ok = box->button(QMessageBox::Ok)->text().toStdString();
            cancel = box->button(QMessageBox::Cancel)->text().toStdString();
            box->button(QMessageBox::Cancel)->click();
        } else if (++tries < 200) {
            QTimer::singleShot(0, answer);
        }
    };
    QTimer::singleShot(0, answer);
    QTest::mouseClick(Form1->DBNavigator1->Button(nbDelete), Qt::LeftButton);
    EXPECT_EQ(question, "Delete record?");
    EXPECT_EQ(ok, "OK");
    EXPECT_EQ(cancel, "Abbrechen");
    EXPECT_EQ(Form1->ClientDataSet2->RecordCount(), 3) << "the deletion was cancelled";
    delete Form1;
    Form1 = nullptr;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A German user, as the toolkit reads the locale at its start.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) qputenv(name, "de_DE.UTF-8");
    qputenv("LANGUAGE", "de");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Application->Initialize();
    return RUN_ALL_TESTS();
}
