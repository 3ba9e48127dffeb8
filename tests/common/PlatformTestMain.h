// The main() of a widget test: the platform's Qt application, so that exceptions thrown in event
// handlers reach the application object during tests as they do in the programs.
#pragma once

#include "TQtApplication.h"

#include <QTest>

#define PLATFORM_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TQtApplication application(argc, argv);                                                    \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
