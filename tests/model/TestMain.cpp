/*
 * Runs the QtTest classes registered with VASKORO_TEST: the one named by the first argument, or
 * else all of them in name order, with their failure counts added up.
 */
#include "TestMain.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>

namespace vaskoro::test
{

std::map<std::string, TestFactory>& testClasses()
{
    // A function-local static is built on first call, so static registrations in other files can
    // use it whatever their initialisation order.
    static std::map<std::string, TestFactory> classes;
    return classes;
}

} // namespace vaskoro::test

// test_model [CLASS [QtTest arguments…]]: one class, or every class when none is named.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto& classes = vaskoro::test::testClasses();
    if (argc >= 2 && argv[1][0] != '-') {
        const auto found = classes.find(argv[1]);
        if (found == classes.end()) {
            std::fprintf(stderr, "no test class %s\n", argv[1]);
            return 2;
        }
        const auto test = found->second();
        // Overwriting the class name with the program name and passing argv + 1 leaves QtTest the
        // program name followed by its own arguments.
        argv[1] = argv[0];
        return QTest::qExec(test.get(), argc - 1, argv + 1);
    }
    int failed = 0;
    for (const auto& [name, make] : classes) {
        const auto test = make();
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
