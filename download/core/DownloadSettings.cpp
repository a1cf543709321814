// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadSettings.h"

#include "common/TextCodec.h"
#include "download/core/DownloadSession.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

namespace {

// Sections and keys, exactly as the store has always held them.
const QString kSectionSettings = QStringLiteral("设置");
const QString kSectionDownload = QStringLiteral("下载");
const QString kSectionPatent = QStringLiteral("专利下载");
const QString kKeyMethod = QStringLiteral("下载方式");
const QString kKeyThreads = QStringLiteral("线程");
const QString kKeyDuplicate = QStringLiteral("重复文件名设置");
const QString kKeyProxyUrl = QStringLiteral("代理服务器网址");
const QString kKeyProxyPort = QStringLiteral("代理服务器端口");
const QString kKeyProxyEnabled = QStringLiteral("代理服务器有效");
const QString kKeyMaxSize = QStringLiteral("文件最大值");
const QString kKeyPrompt = QStringLiteral("提取网页信息时提示下载保存路径");
const QString kKeySaveFolder = QStringLiteral("下载文件保存路径");
const QString kKeyCompletionNotice = QStringLiteral("下载完成桌面通知");
const QString kKeyCollectReferences = QStringLiteral("采集题录信息");
const QString kKeyReferenceStyleFile = QStringLiteral("参考文献样式文件");
const QString kKeyListJournal = QStringLiteral("保存下载列表");

QString read(const QString &section, const QString &key, const QString &defaultValue)
{
    // Every read and write goes through the one SettingsStore instance. The default comes back
    // when the key is missing.
    return SettingsStore::instance().read(section, key, defaultValue);
}

void write(const QString &section, const QString &key, const QString &value)
{
    SettingsStore::instance().write(section, key, value);
}

// "0"/"1" flags: a stored text that is not a whole number counts as 0, any
// other number as itself (only 0 and 1 are ever written).
int readFlag(const QString &section, const QString &key, int defaultValue)
{
    // Examples: " 1 " is trimmed and gives 1, "2" gives 1, "0" gives 0, and "abc" or an empty text
    // gives 0. The result is therefore always 0 or 1.
    bool ok = false;
    const int v = TrimSpaces(read(section, key, QString::number(defaultValue))).toInt(&ok);
    return ok && v != 0 ? 1 : 0;
}

} // namespace

bool IsNumericText(const QString &text)
{
    // Surrounding spaces do not count. An empty or blank text is not numeric, and "1.5" or "10"
    // is.
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return false;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

DownloadSettings &DownloadSettings::instance()
{
    // A function-local static, so there is one instance, built on the first call.
    static DownloadSettings settings;
    return settings;
}

void DownloadSettings::reset()
{
    m_downloadMethod = kDefaultDownloadMethod;
    m_duplicateNamePolicy = defaultDuplicateNamePolicy();
    m_proxyEnabled = 0;
    m_proxyUrl.clear();
    m_proxyPort.clear();
    m_maxFileSizeMB = float(kDefaultMaxFileSizeMB);
    m_promptSaveFolderOnExtract = kDefaultPromptSaveFolderOnExtract;
    m_completionNotice = kDefaultCompletionNotice;
    m_listJournal = kDefaultListJournal;
    m_collectReferences = 0;
    m_referenceStyleFile.clear();
    m_defaultSaveFolder.clear();
    m_keepSourceFileName = false;
    // Clearing both flags makes the next loadForOptionsDialog read the store again instead of
    // keeping these defaults.
    m_downloadValuesLoaded = false;
    m_promptLoaded = false;
}

void DownloadSettings::chooseDownloadMethod(int method)
{
    setDownloadMethod(method);
    // The signal carries the normalized method. For example, choosing 0 announces 2.
    emit downloadMethodChosen(m_downloadMethod);
}

void DownloadSettings::announceChanges()
{
    emit changed();
}

void DownloadSettings::takeSaveFolderChoice(const SaveFolderChoice &choice)
{
    // A cancelled chooser leaves both the folder and the keep-name choice as they were.
    if (choice.cancelled)
        return;
    m_defaultSaveFolder = choice.folder;
    m_keepSourceFileName = choice.keepSourceFileName;
}

QString DownloadSettings::defaultDuplicateNamePolicy()
{
    return DuplicateModeText(DuplicateMode::Rename);
}

QString DownloadSettings::defaultSaveFolderOnRead()
{
    // Used only when the store has no save folder. It ends with "/", as row folders do.
    return QDir::homePath() + QStringLiteral("/12345/");
}

void DownloadSettings::setDownloadMethod(int method)
{
    // Any value but 1 becomes 2, including 0, 3 and the 0 that a non-numeric stored text reads as.
    m_downloadMethod = method == 1 ? 1 : 2;
}

void DownloadSettings::loadDownloadMethod()
{
    // toInt without a check turns a non-numeric text into 0, and setDownloadMethod makes that 2.
    setDownloadMethod(TrimSpaces(read(kSectionSettings, kKeyMethod, QString::number(kDefaultDownloadMethod))).toInt());
}

void DownloadSettings::storeDownloadMethod() const
{
    write(kSectionSettings, kKeyMethod, QString::number(m_downloadMethod));
}

int DownloadSettings::readThreadCountIndex()
{
    bool ok = false;
    const int index =
        TrimSpaces(read(kSectionDownload, kKeyThreads, QString::number(kDefaultThreadCountIndex))).toInt(&ok);
    // Only indices 0 to 5 pass. A non-number or an index out of that range reads as 0.
    return ok && index >= 0 && index <= 5 ? index : 0;
}

void DownloadSettings::storeThreadCountIndex(int index)
{
    write(kSectionDownload, kKeyThreads, QString::number(index));
}

void DownloadSettings::loadDuplicateNamePolicy()
{
    // The stored text is kept as it is; fillOptions turns it into a DuplicateMode.
    m_duplicateNamePolicy = read(kSectionPatent, kKeyDuplicate, defaultDuplicateNamePolicy());
}

void DownloadSettings::storeDuplicateNamePolicy() const
{
    write(kSectionPatent, kKeyDuplicate, m_duplicateNamePolicy);
}

void DownloadSettings::loadProxyEnabled()
{
    m_proxyEnabled = readFlag(kSectionSettings, kKeyProxyEnabled, 0);
}

void DownloadSettings::storeProxyEnabled() const
{
    write(kSectionSettings, kKeyProxyEnabled, QString::number(m_proxyEnabled));
}

void DownloadSettings::setProxyUrl(const QString &url)
{
    // Trimmed both when the user sets it and when it is loaded, so the stored value never gains
    // spaces.
    m_proxyUrl = TrimSpaces(url);
}

void DownloadSettings::loadProxyUrl()
{
    setProxyUrl(read(kSectionSettings, kKeyProxyUrl, QString()));
}

void DownloadSettings::storeProxyUrl() const
{
    write(kSectionSettings, kKeyProxyUrl, m_proxyUrl);
}

void DownloadSettings::setProxyPort(const QString &port)
{
    m_proxyPort = TrimSpaces(port);
}

void DownloadSettings::loadProxyPort()
{
    setProxyPort(read(kSectionSettings, kKeyProxyPort, QString()));
}

void DownloadSettings::storeProxyPort() const
{
    write(kSectionSettings, kKeyProxyPort, m_proxyPort);
}

void DownloadSettings::loadMaxFileSizeMB()
{
    // A stored text that is not a number would become 0 MB and turn every
    // download into "大文件，跳过"; the default is the sane reading of it.
    bool ok = false;
    // A missing key reads as "10"; a present but non-numeric text falls back below.
    const float mb = TrimSpaces(read(kSectionSettings, kKeyMaxSize, QStringLiteral("10"))).toFloat(&ok);
    m_maxFileSizeMB = ok ? mb : float(kDefaultMaxFileSizeMB);
}

QString PlainDecimalText(float value)
{
    // The shortest fixed-point text that reads back as the same float:
    // 1234567.9, never "1.23457e+06" with its lost digits.
    char buffer[64];
    // std::to_chars with fixed format writes the shortest digits that read back as the same float.
    // For example, 10.5f gives "10.5" and 10.0f gives "10". Only if it reports an error does the
    // six-decimal text replace it.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return QString::number(double(value), 'f', 6);
    return QString::fromLatin1(buffer, int(r.ptr - buffer));
}

void DownloadSettings::storeMaxFileSizeMB() const
{
    write(kSectionSettings, kKeyMaxSize, PlainDecimalText(m_maxFileSizeMB));
}

void DownloadSettings::loadPromptSaveFolderOnExtract()
{
    m_promptSaveFolderOnExtract = readFlag(kSectionSettings, kKeyPrompt, kDefaultPromptSaveFolderOnExtract);
    // The flag stops loadForOptionsDialog from reading again and overwriting a value the user
    // changed in memory.
    m_promptLoaded = true;
}

void DownloadSettings::storePromptSaveFolderOnExtract() const
{
    write(kSectionSettings, kKeyPrompt, QString::number(m_promptSaveFolderOnExtract));
}

void DownloadSettings::loadCompletionNotice()
{
    m_completionNotice = readFlag(kSectionSettings, kKeyCompletionNotice, kDefaultCompletionNotice);
}

void DownloadSettings::storeCompletionNotice() const
{
    write(kSectionSettings, kKeyCompletionNotice, QString::number(m_completionNotice));
}

void DownloadSettings::loadCollectReferences()
{
    m_collectReferences = readFlag(kSectionSettings, kKeyCollectReferences, 0);
}

void DownloadSettings::storeCollectReferences() const
{
    write(kSectionSettings, kKeyCollectReferences, QString::number(m_collectReferences));
}

void DownloadSettings::loadReferenceStyleFile()
{
    // Trimmed with QString::trimmed, unlike the proxy values, which go through TrimSpaces.
    m_referenceStyleFile =
        SettingsStore::instance().read(kSectionSettings, kKeyReferenceStyleFile, QString()).trimmed();
}

void DownloadSettings::storeReferenceStyleFile() const
{
    write(kSectionSettings, kKeyReferenceStyleFile, m_referenceStyleFile);
}

void DownloadSettings::setListJournal(int on)
{
    // Any non-zero input becomes 1. listJournalChanged is sent only on a real change, so loading
    // the value already held sends nothing.
    const int value = on ? 1 : 0;
    if (value == m_listJournal)
        return;
    m_listJournal = value;
    emit listJournalChanged(value != 0);
}

void DownloadSettings::loadListJournal()
{
    setListJournal(readFlag(kSectionSettings, kKeyListJournal, kDefaultListJournal));
}

void DownloadSettings::storeListJournal() const
{
    write(kSectionSettings, kKeyListJournal, QString::number(m_listJournal));
}

void DownloadSettings::loadDefaultSaveFolder()
{
    m_defaultSaveFolder = read(kSectionSettings, kKeySaveFolder, defaultSaveFolderOnRead());
}

void DownloadSettings::storeDefaultSaveFolder() const
{
    storeDefaultSaveFolder(m_defaultSaveFolder);
}

QString DownloadSettings::fileDialogFolder() const
{
    // The stored or default folder is read when nothing is in memory, without keeping it. A path
    // that is not an existing folder gives the home folder instead.
    const QString folder = m_defaultSaveFolder.isEmpty()
        ? read(kSectionSettings, kKeySaveFolder, defaultSaveFolderOnRead())
        : m_defaultSaveFolder;
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void DownloadSettings::storeDefaultSaveFolder(const QString &folder)
{
    write(kSectionSettings, kKeySaveFolder, folder);
}

void DownloadSettings::loadForDownloadWindow()
{
    // Only method, duplicate policy, proxy and size limit are loaded here. The thread count is
    // read separately through readThreadCountIndex.
    loadDownloadMethod();
    loadDuplicateNamePolicy();
    loadProxyUrl();
    loadProxyPort();
    loadProxyEnabled();
    loadMaxFileSizeMB();
    m_downloadValuesLoaded = true;
}

void DownloadSettings::loadForOptionsDialog()
{
    // The window's values are loaded once. The reference options are read from the store again on
    // every opening.
    if (!m_downloadValuesLoaded)
        loadForDownloadWindow();
    if (!m_promptLoaded)
        loadPromptSaveFolderOnExtract();
    loadCollectReferences();
    loadReferenceStyleFile();
    // Until the save-folder chooser has run, the in-memory folder is still
    // empty although a folder is stored; show the stored one rather than a
    // blank field that 确定 would refuse.
    if (m_defaultSaveFolder.isEmpty())
        loadDefaultSaveFolder();
}

void DownloadSettings::fillOptions(DownloadOptions &options) const
{
    // Only method, duplicate mode, size limit and proxy are filled. The other DownloadOptions
    // fields keep what the caller put there.
    options.method = m_downloadMethod == 1 ? DownloadMethod::SingleConnection : DownloadMethod::Slots;
    options.duplicateMode = DuplicateModeFromText(m_duplicateNamePolicy);
    options.maxFileSizeMB = double(m_maxFileSizeMB);
    options.proxyEnabled = m_proxyEnabled == 1;
    options.proxyUrl = m_proxyUrl;
    options.proxyPort = m_proxyPort;
}
