#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vaskoro::test
{

// The QtTest classes of one test executable, by name; each registers itself once.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::map<std::string, TestFactory>& testClasses();

struct RegisterTest {
    RegisterTest(const char* name, TestFactory factory) { testClasses().emplace(name, std::move(factory)); }
};

} // namespace vaskoro::test

// In FooTest.cpp, after the class: VASKORO_TEST(FooTest)
#define VASKORO_TEST(Class)                                                                                            \
    static const vaskoro::test::RegisterTest registered##Class(                                                        \
        #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); });
