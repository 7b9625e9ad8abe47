// The texts the window shows, built without any widget, so that the window
// and the command-line client share them.
#pragma once

#include <string>

#include "action_texts.h"
#include "error_text.h"
#include "output_lines.h"
#include "regional_display.h"
#include "tavrik/TavrikWebservice.h"

// Splits Source at every occurrence of Delimiter. A trailing delimiter gives
// no empty last item; a leading or doubled one gives empty items. Nothing is
// trimmed.
tavrik::ArrayOfString Split(const std::string& Source, const std::string& Delimiter);

// The Persian sentence (UTF-8) for the literal name of a send verdict, or the
// "undefined status" sentence when the name is none of them.
std::string SendSmsStatusHandling(const std::string& smsReturn);
