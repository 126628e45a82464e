// Mail account passwords in the secret store: the key of an account, and
// the rule that a password shared by two subscriptions of one account goes
// only with the last of them.
#include "model/MailPasswords.h"

#include "platform/SecretStore.h"

std::string MailPasswordAccount(const SubscriptionList& mail)
{
    return std::string(mail.account.view()) + "@" + std::string(mail.accessURL.view());
}

std::string LoadMailPassword(const SubscriptionList& mail)
{
    return LoadSecret(kSecretServiceMail, MailPasswordAccount(mail)).value_or("");
}

OSStatus SaveMailPassword(const SubscriptionList& mail, std::string_view password)
{
    return SaveSecret(kSecretServiceMail, MailPasswordAccount(mail), password);
}

static bool UsesMailPassword(const SubscriptionList* tree, const std::string& account)
{
    for (const SubscriptionList* node = tree; node; node = node->next) {
        if (node->siteType == kSiteTypePOP && MailPasswordAccount(*node) == account)
            return true;
        if (UsesMailPassword(node->child, account))
            return true;
    }
    return false;
}

void ForgetMailPassword(const SubscriptionList* tree, const std::string& account)
{
    if (UsesMailPassword(tree, account))
        return;
    DeleteSecret(kSecretServiceMail, account);
}
