#pragma once
#include <QHash>
#include <QList>

#include <deque>
#include <stdexcept>
#include <utility>

// A map that compares its keys exactly, enumerates them in the order they were added and never loses one:
// there is no way to remove an entry. References to values stay valid while entries are added.
template <typename Key, typename Value>
class OrderedMap {
public:
    using Entry = std::pair<const Key, Value>;
    using const_iterator = typename std::deque<Entry>::const_iterator;
    using iterator = typename std::deque<Entry>::iterator;

    bool contains(const Key& key) const { return m_index.contains(key); }
    qsizetype size() const { return static_cast<qsizetype>(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // A new key goes to the end; an existing key keeps its place and takes the new value.
    void insert(const Key& key, const Value& value) { (*this)[key] = value; }

    // The value of `key`, added at the end with a default value when the key is new.
    Value& operator[](const Key& key)
    {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            return m_entries[static_cast<size_t>(*found)].second;
        m_index.insert(key, size());
        m_entries.emplace_back(key, Value());
        return m_entries.back().second;
    }

    // The value of an existing key; throws std::out_of_range for a missing one.
    const Value& at(const Key& key) const
    {
        const auto found = m_index.constFind(key);
        if (found == m_index.constEnd())
            throw std::out_of_range("OrderedMap::at: no such key");
        return m_entries[static_cast<size_t>(*found)].second;
    }
    Value& at(const Key& key) { return const_cast<Value&>(std::as_const(*this).at(key)); }

    Value value(const Key& key, const Value& fallback = Value()) const
    {
        const auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? fallback : m_entries[static_cast<size_t>(*found)].second;
    }

    QList<Key> keys() const
    {
        QList<Key> all;
        all.reserve(size());
        for (const Entry& e : m_entries)
            all.append(e.first);
        return all;
    }

    // Entries by position in the order of adding; safe to use while entries are added meanwhile.
    const Key& keyAt(qsizetype i) const { return m_entries.at(static_cast<size_t>(i)).first; }
    Value& valueAt(qsizetype i) { return m_entries.at(static_cast<size_t>(i)).second; }
    const Value& valueAt(qsizetype i) const { return m_entries.at(static_cast<size_t>(i)).second; }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }

private:
    std::deque<Entry> m_entries;
    QHash<Key, qsizetype> m_index;
};
