#pragma once

#include "core/Fixture.h"
#include "model/AppModel.h"

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace vaskoro::test
{

// A model over a real settings file in a temporary configuration folder and a temporary
// home folder; a second model made from the same environment reopens the same file.
class ModelEnvironment
{
public:
    ModelEnvironment();

    std::string settingsPath() const { return m_config.path() + "/vaskoro/settings.json"; }
    const std::string& home() const { return m_home.path(); }
    std::string operator/(std::string_view relative) const { return m_home / relative; }

    platform::Services services() const;
    std::unique_ptr<model::AppModel> makeModel() const;

private:
    TempDir m_config;
    TempDir m_home;
};

// Waits, running the event loop, until no scan runs; false after 20 s.
bool waitForScan(const model::AppModel& model);

// The child of `node` whose path ends in "/name".
core::NodePtr child(const core::NodePtr& node, std::string_view name);

} // namespace vaskoro::test
