#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolvane {

// The About window: created once, shown modally by the main window's Help button with exec().
class TAbout : public QDialog {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit TAbout(QWidget* parent = nullptr);

    // Tests catch the browser call here; the default hands the address to the desktop.
    void SetUrlOpener(UrlOpener opener);

    void setVisible(bool visible) override;

    QPlainTextEdit* Memo1;
    QFrame* Bevel1;
    QLabel* Helppic;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void BitBtn1Click();
    void BitBtn2Click();

private:
    UrlOpener open_url_;
};

}  // namespace tolvane
