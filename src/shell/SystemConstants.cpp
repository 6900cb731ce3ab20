/*
 * Builds the constant variables scripts read and writes them through the given variable writer:
 * integers from a fixed table plus one flag taken from the settings, then the data and save
 * folders converted into the script character set, the credits text and a build date rebuilt from
 * the compiler's date and time.
 */
#include "shell/SystemConstants.h"

#include <cstdio>
#include <cstring>

#include "encoding/Charset.h"
#include "encoding/Encoding.h"

namespace corvane {
namespace {

const char* const CREDITS =
    "Corvane engine.\n"
    "Simple DirectMedia Layer: Copyright (C) 1997-2023 Sam Lantinga (zlib licence).\n"
    "Portions of this software are copyright (C) The FreeType Project (www.freetype.org). "
    "All rights reserved.\n"
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "libpng: Copyright (c) 1995-2023 The PNG Reference Library Authors.\n"
    "zlib: Copyright (C) 1995-2023 Jean-loup Gailly and Mark Adler.\n"
    "Fontconfig: Copyright (C) 2000-2007 Keith Packard and others.\n"
    "Lua: Copyright (C) 1994-2012 Lua.org, PUC-Rio (MIT licence).\n"
    "FFmpeg libraries licensed under the LGPL version 2.1 or later.";

const struct {
    const char* name;
    std::int32_t value;
} INT_CONSTANTS[] = {
    {"s.engineversion", ENGINE_VERSION}, {"s.minimumsupportversion", 1103},
    {"s.savedataversion", 1000},         {"s.status.automode", 0},
    {"s.status.commandskip", 0},         {"s.status.controlskip", 0},
    {"s.status.alreadyread", 0},
};

// Day of the week, 0 = Sunday, for a Gregorian date.
int Weekday(int year, int month, int day) {
    static const int OFFSETS[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as part of the previous year. For 18 June 2014 the sum is 2014 +
    // 503 - 20 + 5 + 3 + 18 = 2523, and 2523 % 7 = 3, a Wednesday.
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + OFFSETS[month - 1] + day) % 7;
}

}  // namespace

std::string BuildDateText(const char* date, const char* time) {
    static const char* const MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char month[4] = {};
    int day = 0, year = 0;
    // Any date that does not parse as a month name, a day and a year is returned unchanged.
    if (std::sscanf(date, "%3s %d %d", month, &day, &year) != 3) return date;
    const char* found = std::strstr(MONTHS, month);
    // A match must start on a three-letter boundary, so "anF" found at offset 1 is rejected, while
    // "Jun" at offset 15 gives month 15 / 3 + 1 = 6.
    if (!found || (found - MONTHS) % 3 != 0 || day < 1 || day > 31) return date;
    const int monthNumber = int(found - MONTHS) / 3 + 1;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %2d %s %d", DAYS[Weekday(year, monthNumber, day)],
                  month, day, time, year);
    return text;
}

void PublishSystemConstants(ISystemVariableWriter& variables, const CDynamicVariables& settings,
                            int charset) {
    // Folder names are UTF-8 on this system; scripts read strings in their own character set.
    auto scriptText = [charset](const std::string& utf8) {
        // Strings are converted lossily, with "?" in place of anything the script character set
        // cannot hold.
        return charset == CHARSET_UTF8
                   ? utf8
                   : ConvertTextLossy(utf8, ENCODING::UTF8, EncodingOfCharset(charset), "?");
    };
    variables.SetInt("s.opengles2capable", settings.GetBool("OpenGLES2Capable") ? 1 : 0);
    for (const auto& constant : INT_CONSTANTS) variables.SetInt(constant.name, constant.value);
    variables.SetString("s.datapath", scriptText(settings.GetString("GameDataPath")));
    variables.SetString("s.savepath", scriptText(settings.GetString("SaveDataPath")));
    // The credits and the build date go out without conversion.
    variables.SetString("s.copyright", CREDITS);
    variables.SetString("s.builddate", BuildDateText(__DATE__, __TIME__));
}

}  // namespace corvane
