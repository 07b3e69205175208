#pragma once

#include "VolumeInfo.h"
#include "core/DiskScanner.h"
#include "core/FileNode.h"
#include "core/TopFiles.h"
#include "diagrams/DiagramPalette.h"
#include "diagrams/LayoutSupport.h"
#include "diagrams/ViewMode.h"
#include "l10n/AppLanguage.h"
#include "platform/Services.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vaskoro::model
{

using core::NodePtr;

// What the running or last started scan is for.
enum class ScanKind { drive, topFiles };

// The parameters of a scan, kept to repeat it and stored with its result.
struct ScanRequest {
    std::string path; // folder or volume root
    std::int64_t expectedBytes = 0; // used space of a drive, last known size of a folder, or 0
    std::optional<std::string> displayName; // a volume's name; none for folders
    std::optional<std::int64_t> freeBytes; // available bytes of a drive; none for a folder
};

// One cached result with the navigation state the user last left it in.
struct SavedResult {
    NodePtr root;
    NodePtr focus;
    std::vector<NodePtr> backStack;
    std::vector<NodePtr> forwardStack;
    std::int64_t deniedPermission = 0;
    std::int64_t deniedProtected = 0;
    std::vector<core::DeniedFolder> deniedFolders;
    bool scannedAsAdmin = false;
    std::int64_t scannedCount = 0;
    std::int64_t scannedBytes = 0;
    ScanRequest request;
};

// Widens the main window for the settings panel and gives the width back; the window layer
// implements it.
class WindowKeeper
{
public:
    virtual ~WindowKeeper() = default;
    virtual void expandForSettings(double by) = 0;
    virtual void collapseAfterSettings() = 0;
};

// Lets the user pick a folder (the window layer shows the dialog); none when cancelled.
class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    virtual std::optional<std::string> chooseFolder(const QString& confirmTitle) = 0;
};

using ColorInfoMap = std::unordered_map<core::Uuid, diagrams::LayoutColorInfo, diagrams::UuidHash>;

// The one observable object of the program: the result shown and its history, the results
// cache, scan progress, start page data and settings. Main thread only. Every published field
// has a getter and a change signal emitted on every assignment, equal value or not; screens
// redraw from the signals and change the model only through the operations below.
class AppModel : public QObject
{
    Q_OBJECT

public:
    explicit AppModel(platform::Services services, QObject* parent = nullptr);
    ~AppModel() override;

    void setWindowKeeper(WindowKeeper* keeper) { m_windowKeeper = keeper; }
    void setFolderPicker(FolderPicker* picker) { m_folderPicker = picker; }
    // Where the start page's drives come from: VolumeInfo::loadAll unless a test says otherwise.
    void setVolumeSource(std::function<std::vector<VolumeInfo>()> source) { m_loadVolumes = std::move(source); }
    // The probe behind lacksFullDiskAccess: FullDiskAccess over the home folder unless replaced.
    void setFullDiskAccessProbe(std::function<bool()> probe) { m_fullDiskAccessProbe = std::move(probe); }
    const platform::Services& services() const { return m_services; }

    // ---- Published fields ----
    const NodePtr& root() const { return m_root; }
    const NodePtr& focus() const { return m_focus; }
    const std::vector<NodePtr>& backStack() const { return m_backStack; }
    const std::vector<NodePtr>& forwardStack() const { return m_forwardStack; }
    const std::optional<std::string>& currentPath() const { return m_currentPath; }
    std::int64_t deniedPermission() const { return m_deniedPermission; }
    std::int64_t deniedProtected() const { return m_deniedProtected; }
    const std::vector<core::DeniedFolder>& deniedFolders() const { return m_deniedFolders; }
    bool scannedAsAdmin() const { return m_scannedAsAdmin; }
    const std::map<std::string, SavedResult>& results() const { return m_results; }
    bool isScanning() const { return m_isScanning; }
    ScanKind scanKind() const { return m_scanKind; }
    std::int64_t scannedCount() const { return m_scannedCount; }
    std::int64_t scannedBytes() const { return m_scannedBytes; }
    const std::optional<std::string>& scanTarget() const { return m_scanTarget; }
    std::int64_t revision() const { return m_revision; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool showOverview() const { return m_showOverview; }
    const std::optional<core::TopFilesResult>& topFiles() const { return m_topFiles; }
    bool showTopFiles() const { return m_showTopFiles; }
    const std::string& topFilesScope() const { return m_topFilesScope; }
    const std::vector<std::string>& customFolders() const { return m_customFolders; }
    const std::vector<std::string>& hiddenVolumes() const { return m_hiddenVolumes; }
    const std::map<std::string, std::vector<std::int64_t>>& savedSizes() const { return m_savedSizes; }
    const std::optional<core::SizePair>& homeSizes() const { return m_homeSizes; }
    bool homeIncomplete() const { return m_homeIncomplete; }
    core::SizeMode sizeMode() const { return m_sizeMode; }
    diagrams::ViewMode viewMode() const { return m_viewMode; }
    const std::set<diagrams::ViewMode>& enabledModes() const { return m_enabledModes; }
    l10n::AppLanguage language() const { return m_language; }
    diagrams::DiagramPalette palette() const { return m_palette; }
    const std::map<std::string, double>& splitFractions() const { return m_splitFractions; }
    const ColorInfoMap& layoutColorInfo() const { return m_layoutColorInfo; }
    bool lacksFullDiskAccess() const { return m_lacksFullDiskAccess; }
    bool showSettings() const { return m_showSettings; }

    // ---- Assignments open to the screens ----
    void setErrorMessage(std::optional<QString> message);
    void setLayoutColorInfo(ColorInfoMap info);

    // ---- Navigation ----
    void navigateTo(const NodePtr& node);
    void goBack();
    void goForward();
    void goUp();
    void showStartPage();
    void stashCurrent();
    void showResult(const std::string& path);
    // The node reached by following parent links; a detached node is its own tree root.
    static NodePtr treeRoot(const NodePtr& node);

    // ---- Scans ----
    void scan(const std::string& path, std::int64_t expectedBytes, std::optional<std::string> displayName,
        std::optional<std::int64_t> freeBytes);
    void prepareScan(ScanKind kind, const std::string& path, std::int64_t expectedBytes);
    void cancelScan();
    void resetDenied();
    void recordScanResult(const std::string& path, const NodePtr& node);
    void maybeRefreshHomeSize(const std::string& afterPath);
    void scanAsAdministrator(const std::string& path, std::int64_t expectedBytes,
        std::optional<std::string> displayName, std::optional<std::int64_t> freeBytes);
    const std::optional<std::string>& adminDir() const { return m_adminDir; }
    const std::optional<ScanRequest>& lastRequest() const { return m_lastRequest; }
    std::int64_t expectedBytes() const { return m_expectedBytes; }
    bool homeSizeRefreshed() const { return m_homeSizeRefreshed; }

    // ---- Settings ----
    void setSizeMode(core::SizeMode mode);
    void applySizeMode();
    void setViewMode(diagrams::ViewMode mode);
    std::vector<diagrams::ViewMode> availableModes() const;
    void setMode(diagrams::ViewMode mode, bool enabled);
    bool allModesEnabled() const;
    void setAllModes(bool on);
    void setPalette(diagrams::DiagramPalette palette);
    void setLanguage(l10n::AppLanguage language);
    double splitFraction(diagrams::ViewMode mode) const;
    void setSplit(double fraction, diagrams::ViewMode mode, bool persist);
    void saveSplits();
    void resetSplit(diagrams::ViewMode mode);
    void setSettings(bool show);

    // ---- File actions ----
    // Shows the item selected in the file manager; aggregate pieces are ignored.
    void reveal(const NodePtr& node);
    void revealPath(const std::string& path);
    void showFinderInfo(const std::string& path);
    void copyPath(const NodePtr& node);
    void openInTerminal(const std::string& path);
    void trash(const NodePtr& node);
    void trashTopFile(const std::string& path);
    void openDiskUtility();

    // ---- Largest files ----
    static constexpr std::size_t kTopFilesCount = 20;
    void scanTopFiles(const std::string& path);
    std::int64_t topFilesExpectedBytes(const std::string& path) const;
    void chooseTopFilesFolder();
    void setShowTopFiles(bool show);

    // ---- Start page data ----
    void chooseFolder();
    void addCustomFolder(const std::string& path);
    void removeCustomFolder(const std::string& path);
    void hideVolume(const std::string& path);
    void storeHomeSizes(core::SizePair sizes, bool incomplete);
    void refreshHomeSize();
    std::optional<std::int64_t> homeSize() const;
    std::optional<core::SizePair> savedPair(const std::string& path) const;
    std::optional<std::int64_t> savedSize(const std::string& path) const;
    // The rows of the start page: the drives not hidden, the added folders, and a folder being
    // scanned that is not on the page. Computed at every redraw from drives loaded once per
    // showing of the page (loadVolumes, which may wait on slow mounts).
    std::vector<VolumeInfo> startPageRows(std::vector<VolumeInfo> volumes) const;
    std::vector<VolumeInfo> loadVolumes() const;

    // ---- Full Disk Access ----
    void checkFullDiskAccessAtStart();
    void startFullDiskAccessWatch();
    void recheckFullDiskAccess();
    bool isWatchingFullDiskAccess() const { return m_fullDiskAccessTimer != nullptr; }
    // The current user's home folder (password database).
    std::string homePath() const;

signals:
    void rootChanged();
    void focusChanged();
    void backStackChanged();
    void forwardStackChanged();
    void currentPathChanged();
    void deniedPermissionChanged();
    void deniedProtectedChanged();
    void deniedFoldersChanged();
    void scannedAsAdminChanged();
    void resultsChanged();
    void isScanningChanged();
    void scanKindChanged();
    void scannedCountChanged();
    void scannedBytesChanged();
    void scanTargetChanged();
    void revisionChanged();
    void errorMessageChanged();
    void showOverviewChanged();
    void topFilesChanged();
    void showTopFilesChanged();
    void topFilesScopeChanged();
    void customFoldersChanged();
    void hiddenVolumesChanged();
    void savedSizesChanged();
    void homeSizesChanged();
    void homeIncompleteChanged();
    void sizeModeChanged();
    void viewModeChanged();
    void enabledModesChanged();
    void languageChanged();
    void paletteChanged();
    void splitFractionsChanged();
    void layoutColorInfoChanged();
    void lacksFullDiskAccessChanged();
    void showSettingsChanged();

private:
    // Assigns and notifies, equal value or not: observers redraw on every assignment.
    template<class T, class U> void publish(T& field, U&& value, void (AppModel::*changed)())
    {
        field = std::forward<U>(value);
        emit(this->*changed)();
    }

    void restoreSettings();
    void setFocus(NodePtr node);
    void setBackStack(std::vector<NodePtr> stack);
    void setForwardStack(std::vector<NodePtr> stack);
    void setShowOverview(bool show);
    void setIsScanning(bool scanning);
    void setScanTarget(std::optional<std::string> target);
    void setEnabledModes(std::set<diagrams::ViewMode> modes);
    void bumpRevision();
    // Free space and hidden space of a finished drive scan.
    void addDriveSpace(const NodePtr& tree, std::optional<std::int64_t> freeBytes) const;
    void finishScan(const std::shared_ptr<core::DiskScanner>& scanner, QTimer* timer, NodePtr tree,
        const std::string& path, std::optional<std::int64_t> freeBytes);
    void storeSavedSizes();
    void storeStringList(const char* key, const std::vector<std::string>& list);
    void forgetShownResult(const std::string& path);
    QTimer* startProgressTimer(const std::shared_ptr<core::DiskScanner>& scanner);
    // Caches a finished scan's result under `path` and shows it.
    void publishFinishedScan(const std::string& path, SavedResult entry);
    struct AdminOutcome;
    void finishAdminScan(const core::Uuid& token, QTimer* timer, const std::string& folder, AdminOutcome outcome,
        const std::string& path, std::optional<std::int64_t> freeBytes);
    platform::SettingsStore& settings() { return *m_services.settings; }

    platform::Services m_services;
    WindowKeeper* m_windowKeeper = nullptr;
    FolderPicker* m_folderPicker = nullptr;
    std::function<std::vector<VolumeInfo>()> m_loadVolumes;
    std::function<bool()> m_fullDiskAccessProbe;

    // Published, in the order of the field table.
    NodePtr m_root;
    NodePtr m_focus;
    std::vector<NodePtr> m_backStack;
    std::vector<NodePtr> m_forwardStack;
    std::optional<std::string> m_currentPath;
    std::int64_t m_deniedPermission = 0;
    std::int64_t m_deniedProtected = 0;
    std::vector<core::DeniedFolder> m_deniedFolders;
    bool m_scannedAsAdmin = false;
    std::map<std::string, SavedResult> m_results;
    bool m_isScanning = false;
    ScanKind m_scanKind = ScanKind::drive;
    std::int64_t m_scannedCount = 0;
    std::int64_t m_scannedBytes = 0;
    std::optional<std::string> m_scanTarget;
    std::int64_t m_revision = 0;
    std::optional<QString> m_errorMessage;
    bool m_showOverview = true;
    std::optional<core::TopFilesResult> m_topFiles;
    bool m_showTopFiles = false;
    std::string m_topFilesScope = "/";
    std::vector<std::string> m_customFolders;
    std::vector<std::string> m_hiddenVolumes;
    std::map<std::string, std::vector<std::int64_t>> m_savedSizes;
    std::optional<core::SizePair> m_homeSizes;
    bool m_homeIncomplete = false;
    core::SizeMode m_sizeMode = core::SizeMode::logical;
    diagrams::ViewMode m_viewMode = diagrams::ViewMode::sunburst;
    std::set<diagrams::ViewMode> m_enabledModes;
    l10n::AppLanguage m_language = l10n::AppLanguage::german;
    diagrams::DiagramPalette m_palette = diagrams::DiagramPalette::standard;
    std::map<std::string, double> m_splitFractions;
    ColorInfoMap m_layoutColorInfo;
    bool m_lacksFullDiskAccess = false;
    bool m_showSettings = false;

    // Unpublished.
    bool m_fullDiskAccessChecked = false;
    QTimer* m_fullDiskAccessTimer = nullptr;
    std::shared_ptr<core::DiskScanner> m_scanner;
    std::optional<ScanRequest> m_lastRequest;
    std::optional<core::Uuid> m_adminToken;
    std::optional<std::string> m_adminDir;
    std::int64_t m_expectedBytes = 0;
    bool m_homeSizeRefreshed = false;

    // The home folder measurement's scanner, cancelled only when the model goes away.
    std::shared_ptr<core::DiskScanner> m_homeScanner;
    std::thread m_homeThread;
    // Background work; destroyed first, so it waits for tasks that were told to stop.
    QThreadPool m_pool;
};

} // namespace vaskoro::model
