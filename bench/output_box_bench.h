// The window's output box at list sizes, beside one setPlainText of the same
// final text; its ratios are printed from the run's medians.
#pragma once

#include <functional>
#include <map>
#include <string>

using RatioPrinter = std::function<void(const char* what, double value, const char* goal)>;

void reportOutputBoxRatios(const std::map<std::string, double>& medians, const RatioPrinter& ratio);
