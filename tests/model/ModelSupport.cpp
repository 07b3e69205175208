/*
 * Builds what the model tests share. The services point at a settings file and a home folder in
 * temporary folders and fix the preferred language to "en-US", so every model made from one
 * environment reads and writes the same file. Helpers wait for a scan to end and find a child node
 * by name.
 */
#include "ModelSupport.h"

#include <QTest>

namespace vaskoro::test
{

ModelEnvironment::ModelEnvironment() = default;

platform::Services ModelEnvironment::services() const
{
    platform::Services services;
    // A new store over the same path each time, so a second model sees what the first one wrote.
    services.settings = std::make_shared<platform::SettingsStore>(QString::fromStdString(settingsPath()));
    services.preferredLanguages = { "en-US" };
    const std::string home = m_home.path();
    // The lambdas capture copies of the path strings.
    services.homeFolder = [home] { return home; };
    services.executablePath = [] { return std::string(VASKORO_EXECUTABLE); };
    // The configuration folder doubles as the temporary folder.
    const std::string temporary = m_config.path();
    services.temporaryFolder = [temporary] { return temporary; };
    return services;
}

std::unique_ptr<model::AppModel> ModelEnvironment::makeModel() const
{
    return std::make_unique<model::AppModel>(services());
}

bool waitForScan(const model::AppModel& model)
{
    // Polls the model while running the event loop, so queued scan results get delivered. It gives
    // up after 20'000 ms.
    return QTest::qWaitFor([&model] { return !model.isScanning(); }, 20000);
}

core::NodePtr child(const core::NodePtr& node, std::string_view name)
{
    // Linear search over direct children only, matching the base name exactly. Returns nullptr
    // when none matches.
    for (const auto& candidate : node->children()) {
        if (candidate->baseName() == name)
            return candidate;
    }
    return nullptr;
}

} // namespace vaskoro::test
