// Choosing a style sheet file for the css folder: a file dialog that lists
// only the files the style-sheet menu can show (the settings layer's
// StyleSheetMenuName rule), and the words for a copy that was refused.
#pragma once

#include "platform/Status.h"

#include <QString>

#include <filesystem>
#include <optional>

class QWidget;

// The chosen file; null when the user cancelled.
std::optional<std::filesystem::path> ChooseStyleSheetFile(QWidget* parent);

// Why CopyCSSFile refused, for the window's status line.
QString StyleSheetCopyRefusal(OSStatus status);
