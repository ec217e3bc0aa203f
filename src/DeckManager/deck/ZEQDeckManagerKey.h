#pragma once

// Proof that the caller is the deck manager: only it (and the tests' helper) can make one, so only
// it can create decks. It cannot be copied, so it cannot be passed on either.
class ZEQDeckManagerKey {
public:
    ZEQDeckManagerKey(const ZEQDeckManagerKey&) = delete;
    ZEQDeckManagerKey& operator=(const ZEQDeckManagerKey&) = delete;

private:
    ZEQDeckManagerKey() = default;

    friend class ZEQDeckManager;
    friend class ZEQDeckTestAccess;
};
