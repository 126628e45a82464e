// A subscription tree built by the tests and freed at the end of the scope,
// and a one-line picture of a tree to compare whole trees at once.
#pragma once

#include "model/SubscriptionList.h"

#include <string>
#include <string_view>

struct ImportTree {
    SubscriptionList* head = nullptr;

    ImportTree() = default;
    ImportTree(const ImportTree&) = delete;
    ImportTree& operator=(const ImportTree&) = delete;
    ~ImportTree() { DisposeSubscriptionList(head); }

    SubscriptionList* Add(SiteType type, std::string_view name, std::string_view url = {},
                          SubscriptionList* group = nullptr)
    {
        SubscriptionList node;
        node.siteType = type;
        node.name = name;
        node.accessURL = url;
        node.parent = group;
        node.orderID = MaximumSubscriptionsOrder(head) + 1;
        if (group)
            group->child = AddSubscriptionList(group->child, node);
        else
            head = AddSubscriptionList(head, node);
        return FindSubscriptionByID(head, node.sid);
    }
    SubscriptionList* Group(std::string_view name, SubscriptionList* group = nullptr)
    {
        return Add(kSiteTypeGroup, name, {}, group);
    }
    SubscriptionList* Feed(std::string_view name, std::string_view url, SubscriptionList* group = nullptr)
    {
        return Add(kSiteTypeRSS, name, url, group);
    }
};

// "name<url>" for a feed, "name{...}" for a group, siblings separated by " ".
inline std::string PictureOfTree(const SubscriptionList* list)
{
    std::string picture;
    for (const SubscriptionList* node = list; node; node = node->next) {
        if (!picture.empty())
            picture += ' ';
        picture += node->name.str();
        if (node->siteType == kSiteTypeGroup)
            picture += '{' + PictureOfTree(node->child) + '}';
        else
            picture += '<' + node->accessURL.str() + '>';
    }
    return picture;
}
