#include "didarad/common/src/teststate.h"

namespace didarad::common {

ENUM_NAME_TABLE(testStateTable, TestState, "didarad::common",
                {Failed, "Failed!"},
                {Ok, "Ok"},
                {Unfinished, "Unfinished"},
                {Warning, "Warning"})

QString testStateToString(int value)
{
    return testStateTable().toString(static_cast<TestState>(value));
}

TestState testStateFromString(const QString& text)
{
    return testStateTable().fromString(text);
}

} // namespace didarad::common
