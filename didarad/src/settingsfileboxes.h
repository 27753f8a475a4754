#pragma once

// What the operator is told of a problem with the program's settings file, in whole sentences.

#include "gui/controller/src/settingsfileproblem.h"

#include <QString>

namespace didarad::settingsfile {

struct Box
{
    QString title;
    QString text;
};

Box boxFor(const gui::controller::SettingsFileProblem& problem);

} // namespace didarad::settingsfile
