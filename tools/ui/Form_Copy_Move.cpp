// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/Form_Copy_Move.h"

#include "common/Paths.h"
#include "common/TextCodec.h"
#include "common/ui/DialogRoutines.h"
#include "common/ui/NamedWidget.h"
#include "common/ui/WindowLayout.h"
#include "download/core/RecentFolderList.h"
#include "download/core/SaveNames.h"
#include "platform/DialogService.h"
#include "platform/SettingsStore.h"
#include "tools/core/CopyMoveRun.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The run button's caption doubles as the run state: 执行 treats any other caption than kStart as a
// stop request.
const QString kStart = QStringLiteral("开始");
const QString kStop = QStringLiteral("停止");

QString defaultDestination()
{
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// An ordinary file: hidden ones count as missing, as the run's list check has it.
bool isListedSource(const QString &path)
{
    return FileExists(path) && !QFileInfo(path).isHidden();
}
} // namespace

Form_Copy_Move::Form_Copy_Move(bool isMove, QWidget *parent)
    : QDialog(parent)
    , m_isMove(isMove)
{
    setObjectName(QStringLiteral("Form_Copy_Move"));
    setWindowTitle(isMove ? QStringLiteral("移动文件...") : QStringLiteral("复制文件..."));

    auto *label1 = named(new QLabel(QStringLiteral("目的文件夹：")), "Label1");
    m_folderBox = named(new QComboBox, "Combo1");
    m_folderBox->setEditable(true);
    m_folderBox->setInsertPolicy(QComboBox::NoInsert);
    m_folderBox->setMinimumWidth(360);
    auto *command3 = named(new QPushButton(QStringLiteral("浏览")), "Command3");

    auto *frame1 = named(new QGroupBox(QStringLiteral("如果同名文件已经存在")), "Frame1");
    auto *frameLayout = new QVBoxLayout(frame1);
    m_policyOptions = new QButtonGroup(this);
    // Button ids 1..5 equal the enumerators' values, so idClicked's id converts straight to a
    // policy, and the stored policy finds its button.
    for (int i = 1; i <= 5; ++i) {
        auto *option = new QRadioButton(CollisionPolicyCaption(static_cast<CollisionPolicy>(i)));
        option->setObjectName(QStringLiteral("Option%1").arg(i));
        m_policyOptions->addButton(option, i);
        frameLayout->addWidget(option);
    }

    auto *label2 = named(new QLabel(QStringLiteral("当前文件：")), "Label2");
    m_currentFileLabel = named(new QLabel, "Label3");
    auto *label4 = named(new QLabel(QStringLiteral("进度;")), "Label4");
    m_progressBar = named(new QProgressBar, "ProgressBar1");
    m_progressBar->setTextVisible(false);
    m_runButton = named(new QPushButton(kStart), "Command1");
    auto *command2 = named(new QPushButton(QStringLiteral("关闭")), "Command2");

    auto *grid = new QGridLayout;
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_folderBox, 0, 1);
    grid->addWidget(command3, 0, 2);
    grid->addWidget(frame1, 1, 0, 1, 3);
    grid->addWidget(label2, 2, 0);
    grid->addWidget(m_currentFileLabel, 2, 1, 1, 2);
    grid->addWidget(label4, 3, 0);
    grid->addWidget(m_progressBar, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_runButton);
    buttons->addWidget(command2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(command3, &QPushButton::clicked, this, &Form_Copy_Move::browseFolderClicked);
    connect(m_runButton, &QPushButton::clicked, this, [this] { 执行(true); });
    connect(command2, &QPushButton::clicked, this, &QDialog::close);
    // Only a click changes the policy; 执行 saves it as "OpIndex" on the next start or stop.
    connect(m_policyOptions, &QButtonGroup::idClicked, this,
            [this](int id) { m_opIndex = static_cast<CollisionPolicy>(id); });

    // Load: the recent folders, the remembered destination and policy.
    QStringList recent;
    if (LoadListFromFile(recent, SaveListFilePath()))
        m_folderBox->addItems(recent);
    FitComboDropDownWidth(m_folderBox);
    SettingsStore &settings = SettingsStore::instance();
    // The remembered folder is shown even when it is not among the recent folders; it joins the
    // list only when 执行 runs.
    m_folderBox->setEditText(settings.read(settingsSection(), QStringLiteral("目的文件夹"), defaultDestination()));
    m_opIndex =
        CollisionPolicyFromText(settings.read(settingsSection(), QStringLiteral("OpIndex"), QStringLiteral("4")));
    m_policyOptions->button(static_cast<int>(m_opIndex))->setChecked(true);
}

Form_Copy_Move::~Form_Copy_Move() = default;

Form_Copy_Move *Form_Copy_Move::showModal(QWidget *owner, const QStringList &files, bool isMove, const QString &caption)
{
    auto *tool = new Form_Copy_Move(isMove, owner);
    // The dialog deletes itself once closed, so the returned pointer is valid only until then.
    tool->setAttribute(Qt::WA_DeleteOnClose);
    tool->setWindowModality(Qt::ApplicationModal);
    // The list is taken as given; 执行 filters out missing and hidden files before each run.
    tool->m_files = files;
    if (!caption.isEmpty())
        tool->setWindowTitle(caption);
    FitWindowToScreen(*tool);
    tool->show();
    return tool;
}

bool Form_Copy_Move::isRunning() const
{
    // A stopped run that is still finishing its current file reports false here while m_run stays
    // set.
    return m_run && m_run->isRunning();
}

void Form_Copy_Move::browseFolderClicked()
{
    const QString folder =
        BrowseForFolder(this, m_folderBox->currentText(), QStringLiteral("请选择要浏览的文件夹:"), false);
    // A cancelled picker over an empty box leaves it empty, never "/".
    m_folderBox->setEditText(TrimSpaces(folder).isEmpty() ? folder : WithTrailingSlash(folder));
}

void Form_Copy_Move::执行(bool showMessage)
{
    // A click on "停止" runs the same steps as a start before it stops the
    // run; a step that ends a start early still lets the stop through.
    const bool stopRequest = m_runButton->text() != kStart;
    // Requesting a stop leaves m_run in place until the run emits finished; runEnded then clears
    // it.
    auto stopRun = [this] {
        m_runButton->setText(kStart);
        if (m_run)
            m_run->requestStop();
    };

    // The box shows what CreateFolderPath returned, which is empty when it failed.
    const QString created = CreateFolderPath(m_folderBox->currentText());
    m_folderBox->setEditText(created);
    if (created.isEmpty()) {
        ShowError(QStringLiteral("创建文件夹出错！"));
        if (stopRequest)
            stopRun();
        return;
    }
    // CopyMoveRun and AutoRenameTarget join the destination and the file name directly, so the
    // trailing "/" is required.
    const QString destination = WithTrailingSlash(created);
    m_folderBox->setEditText(destination);

    SettingsStore &settings = SettingsStore::instance();
    // Both settings are written before any file is checked, even when nothing is left to copy.
    settings.write(settingsSection(), QStringLiteral("目的文件夹"), destination);
    settings.write(settingsSection(), QStringLiteral("OpIndex"), QString::number(static_cast<int>(m_opIndex)));

    const QString trimmed = destination.trimmed();
    QStringList recent;
    bool listed = false;
    for (int i = 0; i < m_folderBox->count(); ++i) {
        recent << m_folderBox->itemText(i);
        // The comparison ignores case and surrounding spaces, so "D:/Data/" and "d:/data/ " count
        // as one entry, and the listed spelling is kept.
        listed = listed || m_folderBox->itemText(i).trimmed().compare(trimmed, Qt::CaseInsensitive) == 0;
    }
    if (!listed) {
        m_folderBox->addItem(trimmed);
        m_folderBox->setEditText(destination);
        recent << trimmed;
    }
    // The whole list is rewritten on each start or stop.
    SaveListToFile(recent, SaveListFilePath());

    m_currentFileLabel->clear();
    // Files that vanished or became hidden are dropped from m_files for good, so a later start
    // does not try them again.
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(), [](const QString &f) { return !isListedSource(f); }),
                  m_files.end());
    // A start with no files left returns silently: no run, no message and no runFinished.
    if (m_files.isEmpty() && !stopRequest)
        return;

    if (stopRequest) {
        stopRun();
        return;
    }
    // The file in progress of a stopped run is still being finished.
    if (m_run)
        return;

    m_runButton->setText(kStop);
    // The range is one more than the file count, and fileReached sets positions 1..n, so the bar
    // never fills completely during a run; runEnded resets it to 0.
    m_progressBar->setRange(0, int(m_files.size()) + 1);
    m_progressBar->setValue(0);
    // The run is a child of the dialog, and its per-file signals drive the label and the bar.
    auto *run = new CopyMoveRun(m_files, destination, m_opIndex, m_isMove, this);
    run->setChunkBytes(m_chunkBytes);
    m_run = run;
    connect(run, &CopyMoveRun::fileReached, m_progressBar, &QProgressBar::setValue);
    connect(run, &CopyMoveRun::fileStarted, this,
            [this](int, const QString &name) { m_currentFileLabel->setText(name); });
    // showMessage is captured now, so the message follows the way this run was started.
    connect(run, &CopyMoveRun::finished, this, [this, showMessage] { runEnded(showMessage); });
    run->start();
}

void Form_Copy_Move::runEnded(bool showMessage)
{
    // runEnded is called from the run's own finished signal, so the run is deleted later, not
    // while it is still emitting.
    if (m_run)
        m_run->deleteLater();
    m_run = nullptr;
    m_progressBar->setValue(0);
    m_currentFileLabel->clear();
    m_runButton->setText(kStart);
    if (showMessage)
        ShowInformation(m_isMove ? QStringLiteral("移动文件完成！") : QStringLiteral("复制文件完成！"));
    emit runFinished();
}

void Form_Copy_Move::closeEvent(QCloseEvent *event)
{
    // Closing ends a run; a file half copied leaves no trace.
    delete m_run;
    // Clearing the list leaves a later 执行 on this dialog with nothing to copy.
    m_files.clear();
    QDialog::closeEvent(event);
}
