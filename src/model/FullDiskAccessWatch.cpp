// AppModel: noticing a missing Full Disk Access permission and its arrival.
#include "AppModel.h"
#include "FullDiskAccess.h"

#include <QTimer>

namespace vaskoro::model
{

namespace
{

// Checks the permission probe once per model at start. If the probe fails, it raises the lacks
// flag and polls the probe every 1.5 s until it passes, then clears the flag and drops the timer.
// The flag and the timer are the shared state, and recheck acts only while the flag is set.
constexpr int kRecheckIntervalMs = 1500;

} // namespace

void AppModel::checkFullDiskAccessAtStart()
{
    if (m_fullDiskAccessChecked)
        return;
    m_fullDiskAccessChecked = true;
    if (m_fullDiskAccessProbe())
        return;
    publish(m_lacksFullDiskAccess, true, &AppModel::lacksFullDiskAccessChanged);
    startFullDiskAccessWatch();
}

void AppModel::startFullDiskAccessWatch()
{
    // Any earlier timer is deleted first, so only one poller ever runs.
    delete m_fullDiskAccessTimer;
    m_fullDiskAccessTimer = new QTimer(this);
    m_fullDiskAccessTimer->setInterval(kRecheckIntervalMs);
    connect(m_fullDiskAccessTimer, &QTimer::timeout, this, &AppModel::recheckFullDiskAccess);
    m_fullDiskAccessTimer->start();
}

void AppModel::recheckFullDiskAccess()
{
    if (!m_lacksFullDiskAccess || !m_fullDiskAccessProbe())
        return;
    publish(m_lacksFullDiskAccess, false, &AppModel::lacksFullDiskAccessChanged);
    delete m_fullDiskAccessTimer;
    m_fullDiskAccessTimer = nullptr;
}

} // namespace vaskoro::model
