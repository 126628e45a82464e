// The one place where the program keeps passwords: the desktop's Secret
// Service (through QtKeychain) when one runs on the session bus, otherwise a
// file of its own, "Varnoke.secrets" in the preferences folder, mode 0600,
// rewritten atomically. A secret is found by a service name ("proxy",
// "upload", "mail") and an account key within it. Callers never see which
// backend holds it; no secret is ever written to the log.
//
//     SaveSecret(kSecretServiceMail, "joe@pop.example.org", typed);
//     std::optional<std::string> password = LoadSecret(kSecretServiceMail, "joe@pop.example.org");
#pragma once

#include "platform/Status.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

constexpr char kSecretsFileName[] = "Varnoke.secrets";

// The services the program keeps secrets for.
constexpr std::string_view kSecretServiceProxy = "proxy";
constexpr std::string_view kSecretServiceUpload = "upload";
constexpr std::string_view kSecretServiceMail = "mail";
constexpr std::string_view kSecretServiceSync = "sync"; // an aggregator account: "user@server"
constexpr std::string_view kSecretServiceFeed = "feed"; // a private feed: its address with the user name

// The account of the upload password within kSecretServiceUpload: there is
// one upload site, so one fixed key. The settings window saves it there and
// the upload agent reads it from there.
constexpr std::string_view kUploadSecretAccount = "site";

enum class SecretBackend {
    kKeychain, // the Secret Service on the session bus, through QtKeychain
    kFile,     // "Varnoke.secrets", mode 0600
};

/* ---- Secrets ---- */

// The secret stored for (service, account); null when none is stored or it
// cannot be read (logged). The keychain is asked first; a secret the file
// holds (saved there while the keychain failed) is found too. Cost: one
// keychain request, waited for at most kSecretWaitMilliseconds on a local
// event loop that takes no user input; or one read of the file.
std::optional<std::string> LoadSecret(std::string_view service, std::string_view account);

// Stores `secret` for (service, account), replacing any older one; an empty
// secret deletes it. When the keychain fails or does not answer in time, the
// secret goes to the file instead (logged), so it is never lost. Returns
// kNoErr or the file write's status.
OSStatus SaveSecret(std::string_view service, std::string_view account, std::string_view secret);

// Removes the secret of (service, account) from both backends; kNoErr when
// none was stored.
OSStatus DeleteSecret(std::string_view service, std::string_view account);

/* ---- Backends ---- */

// How long a keychain request may take before the file is used instead; a
// keychain that did not answer once is not asked again in this run.
constexpr int kSecretWaitMilliseconds = 5000;

// The backend in use, decided at the first call: kKeychain when a Secret
// Service owns org.freedesktop.secrets on the session bus now (a service
// that is merely activatable is not started: it could ask for a keyring
// password with nobody to answer).
SecretBackend GetSecretBackend();

// Fixes the backend for the rest of the run (tests; a keychain that failed);
// null makes the next call decide again.
void SetSecretBackend(std::optional<SecretBackend> backend);

// Whether org.freedesktop.secrets has an owner on the bus at `busAddress`
// (a D-Bus address such as "unix:path=..."; empty: the session bus). False
// when the bus cannot be reached.
bool IsSecretServiceOnBus(std::string_view busAddress = {});

// <preferences folder>/Varnoke.secrets.
std::filesystem::path GetSecretsFile();
