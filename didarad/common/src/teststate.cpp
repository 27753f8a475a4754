#include "didarad/common/src/teststate.h"

namespace didarad::common {

// Files store these texts as they are; views show them translated in the context "TestState".
ENUM_NAME_TABLE(testStateTable, TestState, "didarad::common",
                {Failed, QT_TRANSLATE_NOOP("TestState", "Failed!")},
                {Ok, QT_TRANSLATE_NOOP("TestState", "Ok")},
                {Unfinished, QT_TRANSLATE_NOOP("TestState", "Unfinished")},
                {Warning, QT_TRANSLATE_NOOP("TestState", "Warning")})

QString testStateToString(int value)
{
    return testStateTable().toString(static_cast<TestState>(value));
}

TestState testStateFromString(const QString& text)
{
    return testStateTable().fromString(text);
}

QString testStateDisplayText(int value)
{
    return testStateTable().displayText(static_cast<TestState>(value));
}

} // namespace didarad::common
