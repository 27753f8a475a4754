#pragma once

#include "gui/common/src/enumnametable.h"

namespace didarad::common {

// The result of one test or of a whole test tree. Views show testStateDisplayText(), the text
// translated in the context "TestState".
enum TestState : int {
    Failed = -1,
    Ok = 0,
    Unfinished = 1,
    Warning = 2,
};

const gui::common::EnumNameTable<TestState>& testStateTable();
QString testStateToString(int value);
TestState testStateFromString(const QString& text);
QString testStateDisplayText(int value);

} // namespace didarad::common
