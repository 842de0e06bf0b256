#pragma once
// Finding topics and categories by the name a user gives: those named exactly so, or when there is
// none, those whose name is that ignoring case.

#include <QString>
#include <vector>

namespace catalogue {

// The items (anything with a QString name) named name, in their order.
template <typename Item> std::vector<Item> ItemsNamed(const std::vector<Item>& items, const QString& name) {
    std::vector<Item> exact;
    std::vector<Item> loose;
    for (const Item& item : items) {
        if (item.name == name)
            exact.push_back(item);
        else if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            loose.push_back(item);
    }
    return exact.empty() ? loose : exact;
}

} // namespace catalogue
