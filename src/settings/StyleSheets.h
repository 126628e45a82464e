// The description pane's style sheets: the "css" folder in the support
// folder, refreshed from the shipped resources at every start; style sheets
// the user adds to it; and the site-specific sheets "+<subscription>.css".
// Which sheet a page links is the description pane's business.
#pragma once

#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr char kCSSFolderName[] = "css";
constexpr char kCSSFileSuffix[] = ".css";
constexpr char kSpecialCSSPrefix[] = "+";

// Whether `name` can stand for a file of the css folder when ".css" is
// appended: not empty, and without '/' or NUL, so it can never name a file
// outside that folder.
bool IsStyleSheetName(std::string_view name);

// <support folder>/css, created (with the support folder) when missing.
std::filesystem::path GetCSSFolder();

// Copies the shipped "css" resource folder, with its subfolders, into the
// css folder: shipped files replace files of the same names (each written
// atomically, and only when its content differs), files the user added stay.
// Without the resource folder it logs "# Failed to setup css files." and
// returns kFileNotFoundErr; a file that cannot be copied is logged and the
// others are still copied, and the first failure is returned.
// Cost: reads every shipped file and its copy.
OSStatus SetupCSSFiles();

// The base name a style-sheet file shows in the settings window's menu and
// chooser: `fileName` without ".css", when it ends in ".css", does not begin
// with "+" (site sheets) or "-", and the base name fits the settings record
// (kStyleSheetSize - 1 bytes). Null for any other file.
std::optional<std::string> StyleSheetMenuName(std::string_view fileName);

// The menu names of the css folder's files, sorted. Cost: lists the folder.
std::vector<std::string> ListStyleSheetMenuNames();

// Copies the style sheet the user chose into the css folder under its own
// name, replacing a user's file of that name. Refused, and logged: a path
// without a usable file name ("# Failed to copy css file.", kParamErr); a
// file that is not a readable regular file (kFileNotFoundErr); a file that
// already is in the css folder (kDuplicateFileNameErr: the copy would read
// and write the same file); and a name the shipped sheets use
// (kPermissionErr: the next start would put the shipped sheet back).
// Otherwise PutDataToFile's status.
OSStatus CopyCSSFile(const std::filesystem::path& file);

// Whether the site-specific style sheet "+<name>.css" exists in the css
// folder; false for a name that cannot be a file name (IsStyleSheetName).
bool HasSpecialStyleSheet(std::string_view name);
