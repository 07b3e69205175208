// AppModel: focus, Back, Forward, Up, the start page and the results cache.
#include "AppModel.h"

namespace vaskoro::model
{

// Moves the focus through the current tree and keeps Back and Forward stacks of earlier focuses.
// Each stack is copied, changed and set as a whole. When an entry is popped, it is skipped if its
// top ancestor is no longer the current root, which treeRoot finds by walking parent links upward.
// The results cache keeps, per scanned path, its root, focus and both stacks. stashCurrent saves
// the shown ones before another result or the start page replaces them, and showResult restores
// them.
NodePtr AppModel::treeRoot(const NodePtr& node)
{
    NodePtr current = node;
    while (current) {
        NodePtr parent = current->parent();
        if (!parent)
            break;
        current = std::move(parent);
    }
    return current;
}

void AppModel::navigateTo(const NodePtr& node)
{
    // Only real, non-aggregate directories become the focus, and choosing the current focus again
    // adds no history.
    if (!node || !node->isDirectory() || node->isAggregate() || m_focus == node)
        return;
    if (m_focus) {
        auto back = m_backStack;
        back.push_back(m_focus);
        setBackStack(std::move(back));
    }
    // Any new step discards the Forward history.
    setForwardStack({});
    setFocus(node);
}

void AppModel::goBack()
{
    auto back = m_backStack;
    while (true) {
        // With no valid entry left, the start page is shown. The stack is set only when skipped
        // entries shortened it.
        if (back.empty()) {
            if (back.size() != m_backStack.size())
                setBackStack(std::move(back));
            showStartPage();
            return;
        }
        NodePtr candidate = std::move(back.back());
        back.pop_back();
        // Entries moved to the Trash or left from another tree are skipped.
        if (treeRoot(candidate) != m_root)
            continue;
        setBackStack(std::move(back));
        if (m_focus) {
            auto forward = m_forwardStack;
            forward.push_back(m_focus);
            setForwardStack(std::move(forward));
        }
        setFocus(std::move(candidate));
        return;
    }
}

void AppModel::goForward()
{
    auto forward = m_forwardStack;
    while (!forward.empty()) {
        NodePtr candidate = std::move(forward.back());
        forward.pop_back();
        if (treeRoot(candidate) != m_root)
            continue;
        setForwardStack(std::move(forward));
        if (m_focus) {
            auto back = m_backStack;
            back.push_back(m_focus);
            setBackStack(std::move(back));
        }
        setFocus(std::move(candidate));
        return;
    }
    // Stale entries popped during the search are removed even when none of them was valid.
    if (forward.size() != m_forwardStack.size())
        setForwardStack(std::move(forward));
}

void AppModel::goUp()
{
    if (!m_focus)
        return;
    if (NodePtr parent = m_focus->parent())
        navigateTo(parent);
}

void AppModel::showStartPage()
{
    stashCurrent();
    setShowOverview(true);
    setShowTopFiles(false);
}

void AppModel::stashCurrent()
{
    if (!m_currentPath)
        return;
    const auto entry = m_results.find(*m_currentPath);
    if (entry == m_results.end())
        return;
    entry->second.focus = m_focus;
    entry->second.backStack = m_backStack;
    entry->second.forwardStack = m_forwardStack;
    emit resultsChanged();
}

void AppModel::showResult(const std::string& path)
{
    if (!m_results.contains(path))
        return;
    stashCurrent();
    const SavedResult entry = m_results.at(path);
    publish(m_currentPath, path, &AppModel::currentPathChanged);
    publish(m_root, entry.root, &AppModel::rootChanged);
    // An entry that was never stashed with a focus opens at its root.
    setFocus(entry.focus ? entry.focus : entry.root);
    setBackStack(entry.backStack);
    setForwardStack(entry.forwardStack);
    publish(m_deniedPermission, entry.deniedPermission, &AppModel::deniedPermissionChanged);
    publish(m_deniedProtected, entry.deniedProtected, &AppModel::deniedProtectedChanged);
    publish(m_deniedFolders, entry.deniedFolders, &AppModel::deniedFoldersChanged);
    publish(m_scannedAsAdmin, entry.scannedAsAdmin, &AppModel::scannedAsAdminChanged);
    m_lastRequest = entry.request;
    // The tree is re-sorted for the restored root, since a drive's tree is forced to allocated
    // sizes.
    applySizeMode();
    setShowTopFiles(false);
    setShowOverview(false);
}

} // namespace vaskoro::model
