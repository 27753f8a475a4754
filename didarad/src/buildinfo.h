#pragma once

#include "gui/common/src/applicationinfo.h"

namespace didarad {

// The texts fixed when the program was built.
struct BuildInfo
{
    static const char* const buildType;
    // One digit, a point, two digits.
    static const char* const version;
    static const char* const revision;
    // ISO 8601 in UTC.
    static const char* const commitTime;
    static const char* const repositoryUrl;
    // Local time, "yyyy-MM-dd hh:mm:ss".
    static const char* const buildTime;
    static const char* const buildUser;
    static const char* const buildHost;
    static const char* const buildSystem;
    static const char* const compiler;
    static const char* const compilerVersion;
    // Whether the revision and commit time could be found.
    static const char* const buildStatus;

    // Of the version text.
    static const int versionMajor;
    static const int versionMinor;
};

// The program's identity: "QVN Orvalen", "Kalmet Duvurid" and the version of the build.
gui::common::ApplicationInfo applicationInfo();

} // namespace didarad
