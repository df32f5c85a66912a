#pragma once
// Process-wide values registered once and looked up by type from any thread.
#include <any>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace zelt {

class SharedState {
public:
    // Registers the value unless one of its type is already present; answers
    // whether it was registered.
    template <class T>
    bool manage(T value) {
        std::lock_guard lock(m_mutex);
        return m_values.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    std::optional<T> get() const {
        std::lock_guard lock(m_mutex);
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end()) return std::nullopt;
        return std::any_cast<T>(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::type_index, std::any> m_values;
};

}  // namespace zelt
