// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options dialog "设置" of the download window: download method, proxy,
// the prompt for the save folder while extracting, the largest file size and
// the default save folder. It shows the values of this run in DownloadSettings
// (read from the store first when no window has read them yet) and stores each value as soon as 确定 has read it, so a
// check that keeps the dialog open leaves the earlier values stored. The open windows learn of the stored values
// through DownloadSettings' signals.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class fOption final : public QDialog {
    Q_OBJECT
public:
    explicit fOption(QWidget *parent = nullptr);

    // Opens a new dialog modally without blocking; it deletes itself when it
    // closes.
    static fOption *showModal(QWidget *owner);

    void acceptClicked(); // "确定"
    void closeClicked();  // "关闭"
    void chooseDefaultFolderClicked();
    void chooseStyleFileClicked(); // "指定"

private:
    void loadValues();
    // The steps of 确定; false when a check keeps the dialog open.
    bool storeValues();

    QRadioButton *m_method1Option;     // Option1 "下载方式一"
    QRadioButton *m_method2Option;     // Option2 "下载方式二"
    QCheckBox *m_proxyBox;             // Check1 "下载使用代理服务器"
    QLineEdit *m_proxyAddressEdit;     // Text6
    QLineEdit *m_proxyPortEdit;        // Text8
    QCheckBox *m_promptFolderBox;      // Check2, ask for the folder when harvesting
    QLineEdit *m_maxSizeEdit;          // Text1, MB
    QLineEdit *m_defaultFolderEdit;    // Text2
    QCheckBox *m_collectReferencesBox; // "采集题录信息", read each item's detail page
    QLineEdit *m_styleFileEdit;        // "参考文献样式文件", empty: the GB/T 7714-2015 numeric style
};
