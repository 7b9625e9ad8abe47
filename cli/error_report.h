// The text tavrik writes after "tavrik: " for an error: the message the
// window's error box would show, with the password taken out.
#pragma once

#include <exception>
#include <string>

class Redactor;

std::string errorMessage(const std::exception& error, const Redactor& redactor);
