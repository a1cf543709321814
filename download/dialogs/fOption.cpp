// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/dialogs/fOption.h"

#include "common/Paths.h"
#include "common/TextCodec.h"
#include "common/ui/DialogRoutines.h"
#include "common/ui/NamedWidget.h"
#include "common/ui/WindowLayout.h"
#include "download/core/DownloadSettings.h"
#include "download/core/SaveNames.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

fOption::fOption(QWidget *parent)
    : QDialog(parent)
    , m_method1Option(
          named(new QRadioButton(QStringLiteral("下载方式一 (支持HTTP，单线程，代理服务器下载)")), "Option1"))
    , m_method2Option(named(new QRadioButton(QStringLiteral("下载方式二 (支持HTTP，多线程下载)")), "Option2"))
    , m_proxyBox(named(new QCheckBox(QStringLiteral("下载使用代理服务器")), "Check1"))
    , m_proxyAddressEdit(named(new QLineEdit, "Text6"))
    , m_proxyPortEdit(named(new QLineEdit, "Text8"))
    , m_promptFolderBox(named(new QCheckBox(QStringLiteral("提取网页信息时，提示下载保存路径")), "Check2"))
    , m_maxSizeEdit(named(new QLineEdit, "Text1"))
    , m_defaultFolderEdit(named(new QLineEdit, "Text2"))
    , m_collectReferencesBox(
          named(new QCheckBox(QStringLiteral("采集题录信息（逐条打开详情页，按限速延时）")), "CheckReferences"))
    , m_styleFileEdit(named(new QLineEdit, "TextStyleFile"))
{
    setObjectName(QStringLiteral("fOption"));
    // The title is "设置-" followed by the application's title.
    setWindowTitle(QStringLiteral("设置-") + SettingsStore::applicationTitle());

    auto *method = new QGroupBox(QStringLiteral("下载方式："));
    auto *methodLayout = new QVBoxLayout(method);
    methodLayout->addWidget(m_method1Option);
    methodLayout->addWidget(m_method2Option);

    auto *proxy = new QGroupBox;
    auto *proxyLayout = new QGridLayout(proxy);
    proxyLayout->addWidget(m_proxyBox, 0, 0, 1, 3);
    proxyLayout->addWidget(new QLabel(QStringLiteral("地址：")), 1, 0);
    proxyLayout->addWidget(m_proxyAddressEdit, 1, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("(如：proxy.example.net 或者 192.168.1.10)")), 1, 2);
    proxyLayout->addWidget(new QLabel(QStringLiteral("端口：")), 2, 0);
    proxyLayout->addWidget(m_proxyPortEdit, 2, 1);
    proxyLayout->addWidget(new QLabel(QStringLiteral("(如：3128 或者 80 等等)")), 2, 2);

    auto *size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("下载文件大小不超过：")));
    m_maxSizeEdit->setMaximumWidth(80);
    size->addWidget(m_maxSizeEdit);
    size->addWidget(new QLabel(QStringLiteral("MB")));
    size->addStretch();

    auto *folder = new QHBoxLayout;
    folder->addWidget(new QLabel(QStringLiteral("下载文件默认保存路径：")));
    folder->addWidget(m_defaultFolderEdit, 1);
    auto *command3 = named(new QPushButton(QStringLiteral("指定")), "Command3");
    folder->addWidget(command3);

    auto *style = new QHBoxLayout;
    style->addWidget(new QLabel(QStringLiteral("参考文献样式文件：")));
    m_styleFileEdit->setPlaceholderText(QStringLiteral("GB/T 7714—2015 顺序编码制"));
    style->addWidget(m_styleFileEdit, 1);
    auto *styleButton = named(new QPushButton(QStringLiteral("浏览")), "CommandStyleFile");
    style->addWidget(styleButton);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *command1 = named(new QPushButton(QStringLiteral("确定")), "Command1");
    auto *command2 = named(new QPushButton(QStringLiteral("关闭")), "Command2");
    command1->setDefault(true);
    buttons->addWidget(command1);
    buttons->addWidget(command2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(method);
    layout->addWidget(proxy);
    layout->addWidget(m_promptFolderBox);
    layout->addLayout(size);
    layout->addLayout(folder);
    layout->addWidget(m_collectReferencesBox);
    layout->addLayout(style);
    layout->addLayout(buttons);

    connect(command1, &QPushButton::clicked, this, &fOption::acceptClicked);
    connect(command2, &QPushButton::clicked, this, &fOption::closeClicked);
    connect(command3, &QPushButton::clicked, this, &fOption::chooseDefaultFolderClicked);
    connect(styleButton, &QPushButton::clicked, this, &fOption::chooseStyleFileClicked);

    // The widgets are filled from the settings before the dialog is shown, so opening it always
    // reflects the values of this run.
    loadValues();
}

fOption *fOption::showModal(QWidget *owner)
{
    auto *dialog = new fOption(owner);
    // With WA_DeleteOnClose the returned pointer is valid only until the dialog closes. show()
    // returns at once, and the modality blocks input to other windows, not the caller.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    FitWindowToScreen(*dialog);
    dialog->show();
    return dialog;
}

void fOption::loadValues()
{
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadForOptionsDialog();
    // The settings keep these choices as integers; only a value of exactly 1 checks the box.
    m_proxyBox->setChecked(settings.proxyEnabled() == 1);
    m_proxyAddressEdit->setText(settings.proxyUrl());
    m_proxyPortEdit->setText(settings.proxyPort());
    // A stored method other than 1 or 2 leaves both options unchecked.
    m_method1Option->setChecked(settings.downloadMethod() == 1);
    m_method2Option->setChecked(settings.downloadMethod() == 2);
    m_promptFolderBox->setChecked(settings.promptSaveFolderOnExtract() == 1);
    m_collectReferencesBox->setChecked(settings.collectReferences() == 1);
    m_styleFileEdit->setText(settings.referenceStyleFile());
    // The limit is shown as a plain decimal, e.g. 20 reads "20", not in exponent form.
    m_maxSizeEdit->setText(PlainDecimalText(float(settings.maxFileSizeMB())));
    m_defaultFolderEdit->setText(settings.defaultSaveFolder());
}

void fOption::acceptClicked()
{
    const bool accepted = storeValues();
    // An open download window's run takes whatever got stored, also when a
    // check keeps the dialog open.
    DownloadSettings::instance().announceChanges();
    if (accepted)
        accept();
}

bool fOption::storeValues()
{
    DownloadSettings &settings = DownloadSettings::instance();
    // With neither option checked the method stays as it was, and storeDownloadMethod writes that
    // unchanged value.
    if (m_method1Option->isChecked())
        settings.chooseDownloadMethod(1);
    else if (m_method2Option->isChecked())
        settings.chooseDownloadMethod(2);
    settings.storeDownloadMethod();

    settings.setProxyEnabled(m_proxyBox->isChecked() ? 1 : 0);
    settings.storeProxyEnabled();
    settings.setProxyUrl(m_proxyAddressEdit->text());
    settings.storeProxyUrl();
    settings.setProxyPort(m_proxyPortEdit->text());
    settings.storeProxyPort();
    // This check only shows an error and does not return false. The proxy values have already been
    // stored, and the dialog goes on to the size and folder checks, then closes if they pass.
    if (settings.proxyEnabled() == 1 && (settings.proxyUrl().isEmpty() || !IsNumericText(settings.proxyPort())))
        ShowError(QStringLiteral("代理服务器网址或者端口格式不对！"));

    settings.setCollectReferences(m_collectReferencesBox->isChecked() ? 1 : 0);
    settings.storeCollectReferences();
    settings.setReferenceStyleFile(m_styleFileEdit->text());
    settings.storeReferenceStyleFile();

    settings.setPromptSaveFolderOnExtract(m_promptFolderBox->isChecked() ? 1 : 0);
    settings.storePromptSaveFolderOnExtract();

    // A size that is not a positive number would skip every download as too
    // big (or none at all); refuse it like the folder check below does.
    bool sizeOk = false;
    // Surrounding spaces are trimmed first, so " 2.5 " gives 2.5 MB. The negated comparison also
    // rejects NaN, which fails every comparison; "0", "-1" and "abc" are refused.
    const double mb = TrimSpaces(m_maxSizeEdit->text()).toDouble(&sizeOk);
    if (!sizeOk || !(mb > 0)) {
        ShowError(QStringLiteral("下载文件大小设置错误！"));
        // Returning here leaves the method, proxy, reference and prompt settings stored, with the
        // size and folder unchanged.
        return false;
    }
    settings.setMaxFileSizeMB(mb);
    settings.storeMaxFileSizeMB();

    if (TrimSpaces(m_defaultFolderEdit->text()).isEmpty()) {
        ShowError(QStringLiteral("下载文件默认保存路径设置错误！"));
        return false;
    }
    // After "文件夹名称有误！不能创建文件夹！" the answer is only the part
    // before the bad name; the folder stays as typed for the user to mend.
    bool malformed = false;
    // CreateFolderPath gets the folder with a trailing slash, and its answer replaces the typed
    // text. When malformed is set it has already reported the problem itself.
    const QString created = CreateFolderPath(WithTrailingSlash(m_defaultFolderEdit->text()), &malformed);
    if (malformed)
        return false;
    m_defaultFolderEdit->setText(created);
    // The answer can be empty even without malformed, for example when no folder could be made;
    // that counts as the same error as a blank field.
    if (m_defaultFolderEdit->text().isEmpty()) {
        ShowError(QStringLiteral("下载文件默认保存路径设置错误！"));
        return false;
    }
    // The default folder is always stored with a trailing slash, whatever form CreateFolderPath
    // answered.
    settings.setDefaultSaveFolder(WithTrailingSlash(m_defaultFolderEdit->text()));
    settings.storeDefaultSaveFolder();
    return true;
}

void fOption::closeClicked()
{
    reject();
}

void fOption::chooseDefaultFolderClicked()
{
    // Whatever BrowseForFolder returns replaces the field, starting from the folder typed there.
    m_defaultFolderEdit->setText(
        BrowseForFolder(this, m_defaultFolderEdit->text(), QStringLiteral("请选择要浏览的文件夹:"), false));
}

void fOption::chooseStyleFileClicked()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("CSL 样式文件 (*.csl)");
    // With no style file named yet, the browser starts in the system's CSL styles folder.
    request.initialPath = m_styleFileEdit->text().isEmpty()
        ? QStringLiteral("/usr/share/citation-style-language/styles")
        : m_styleFileEdit->text();
    const std::optional<QString> path = DialogService::instance().openFile(request);
    // A cancelled chooser (no value) or an empty answer leaves the field as it was.
    if (path && !path->isEmpty())
        m_styleFileEdit->setText(*path);
}
