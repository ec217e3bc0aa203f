/*
 * Checks a round's state machine against a table of its allowed transitions. The listed states and
 * events are crossed, and each pair must either match its row in the table or be ignored. A
 * recording handler plays the part of the game screen: it holds the current state, sends it an
 * event, and takes the returned state as the new one only after the callbacks have run. Further
 * tests cover the flags of each state, an event sent from within a callback, and one full round
 * played from a script.
 */
#include "ZEQGameState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using Pointer = ZEQGameState::Pointer;

// Records every callback with the state that fired it and the state the handler held at that
// moment, the way the game screen holds its current state.
class RecordingHandler : public ZEQGameStateHandler {
public:
    // firedBy is the state passed to the callback, currentDuringCall the one the handler held
    // then. Both are shared pointers, so the objects stay alive and their addresses can still be
    // compared after the event.
    struct Call {
        std::string name;
        Pointer firedBy;
        Pointer currentDuringCall;
    };

    Pointer current;
    std::vector<Call> calls;
    std::function<void(const std::string&)> duringCallback;

    void send(Pointer (ZEQGameState::*event)(ZEQGameStateHandler&) const)
    {
        // The answer goes into current only after the event has returned. During the callbacks
        // current still holds the firing state, which also keeps that object alive while its own
        // method runs.
        Pointer next = ((*current).*event)(*this);
        current = next;
    }

    void startCountDownForGameState(const Pointer& state) override { record("startCountDown", state); }
    void countDownFinishedForGameState(const Pointer& state) override { record("countDownFinished", state); }
    void finishGameForGameState(const Pointer& state) override { record("finishGame", state); }
    void endGameEarlyForGameState(const Pointer& state) override { record("endGameEarly", state); }
    void nextWordForGameState(const Pointer& state) override { record("nextWord", state); }
    void correctWordForGameState(const Pointer& state) override { record("correctWord", state); }
    void passWordForGameState(const Pointer& state) override { record("passWord", state); }

private:
    void record(const std::string& name, const Pointer& state)
    {
        // Stored before the hook runs, so that an event sent from the hook is recorded after the
        // call that caused it.
        calls.push_back({name, state, current});
        if (duringCallback)
            duringCallback(name);
    }
};

struct StateKind {
    const char* name;
    std::function<Pointer()> make;
    // The exact class expected of a state. A dynamic_cast would not do, as an early-ended state
    // also passes for a finished one.
    std::type_index type;
};

const std::vector<StateKind>& stateKinds()
{
    // Built once and kept for the rest of the program, so the references that kindNamed() hands
    // out stay valid.
    static const std::vector<StateKind> kinds = {
        {"Initial", [] { return std::make_shared<const ZEQGameStateInitial>(); }, typeid(ZEQGameStateInitial)},
        {"CountdownRunning", [] { return std::make_shared<const ZEQGameStateCountdownRunning>(); }, typeid(ZEQGameStateCountdownRunning)},
        {"DisplayingWord", [] { return std::make_shared<const ZEQGameStateDisplayingWord>(); }, typeid(ZEQGameStateDisplayingWord)},
        {"CorrectWord", [] { return std::make_shared<const ZEQGameStateCorrectWord>(); }, typeid(ZEQGameStateCorrectWord)},
        {"PassWord", [] { return std::make_shared<const ZEQGameStatePassWord>(); }, typeid(ZEQGameStatePassWord)},
        {"TransitioningWord", [] { return std::make_shared<const ZEQGameStateTransitioningWord>(); },
         typeid(ZEQGameStateTransitioningWord)},
        {"GameFinished", [] { return std::make_shared<const ZEQGameStateGameFinished>(); }, typeid(ZEQGameStateGameFinished)},
        {"GameEndedEarly", [] { return std::make_shared<const ZEQGameStateGameEndedEarly>(); }, typeid(ZEQGameStateGameEndedEarly)},
    };
    return kinds;
}

struct EventKind {
    // The key by which rows of kTransitions name the event. The two spellings must agree, or
    // findTransition() misses the row and the pair counts as one to be ignored.
    const char* name;
    Pointer (ZEQGameState::*send)(ZEQGameStateHandler&) const;
};

const std::vector<EventKind>& eventKinds()
{
    static const std::vector<EventKind> events = {
        {"forehead", &ZEQGameState::handleForeheadForGameView},
        {"faceDown", &ZEQGameState::handleFaceDownForGameView},
        {"faceUp", &ZEQGameState::handleFaceUpForGameView},
        {"countdownFinished", &ZEQGameState::handleCountdownFinishedForGameView},
        {"gameFinished", &ZEQGameState::handleGameFinishedForGameView},
        {"gameEndedEarly", &ZEQGameState::handleGameEndedEarlyForGameView},
        {"transitioningWordFinished", &ZEQGameState::handleTransitioningWordFinishedForGameView},
    };
    return events;
}

const StateKind& kindNamed(const std::string& name)
{
    for (const auto& kind : stateKinds()) {
        if (name == kind.name)
            return kind;
    }
    // A misspelt state name stops the test here, since there is no kind to return a reference to.
    throw std::logic_error("no state kind " + name);
}

// The transitions of a round. Every pair of state and event missing here must be ignored.
struct Transition {
    const char* state;
    const char* event;
    const char* callback; // "" for none
    const char* next;
};

// 8 states and 7 events make 56 pairs; the 18 rows here leave 38 that must be ignored.
// GameEndedEarly has no row as a starting state, so no event leads out of it, while GameFinished
// can still turn into it.
const Transition kTransitions[] = {
    {"Initial", "forehead", "startCountDown", "CountdownRunning"},
    {"CountdownRunning", "countdownFinished", "countDownFinished", "DisplayingWord"},
    {"DisplayingWord", "faceDown", "correctWord", "CorrectWord"},
    {"DisplayingWord", "faceUp", "passWord", "PassWord"},
    {"DisplayingWord", "gameFinished", "finishGame", "GameFinished"},
    {"CorrectWord", "forehead", "nextWord", "TransitioningWord"},
    {"CorrectWord", "gameFinished", "finishGame", "GameFinished"},
    {"PassWord", "forehead", "nextWord", "TransitioningWord"},
    {"PassWord", "gameFinished", "finishGame", "GameFinished"},
    {"TransitioningWord", "transitioningWordFinished", "", "DisplayingWord"},
    {"TransitioningWord", "gameFinished", "finishGame", "GameFinished"},
    {"Initial", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"CountdownRunning", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"DisplayingWord", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"CorrectWord", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"PassWord", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"TransitioningWord", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
    {"GameFinished", "gameEndedEarly", "endGameEarly", "GameEndedEarly"},
};

// Returns null for a pair without a row, which the caller takes to mean that the event must be
// ignored.
const Transition* findTransition(const std::string& state, const std::string& event)
{
    for (const auto& transition : kTransitions) {
        // The std::string operands make these comparisons of text; two const char* would be
        // compared by address.
        if (state == transition.state && event == transition.event)
            return &transition;
    }
    return nullptr;
}

} // namespace

TEST(ZEQGameState, EveryPairOfStateAndEventFollowsTheTransitionTable)
{
    for (const auto& kind : stateKinds()) {
        for (const auto& event : eventKinds()) {
            SCOPED_TRACE(std::string(kind.name) + " + " + event.name);
            RecordingHandler handler;
            // Held through the checks, so the new state cannot be given the address of the old
            // one, which would spoil the pointer comparisons below.
            Pointer firing = kind.make();
            handler.current = firing;
            handler.send(event.send);

            const Transition* transition = findTransition(kind.name, event.name);
            if (!transition) {
                EXPECT_EQ(handler.current, firing) << "an ignored event must answer with the very same object";
                EXPECT_TRUE(handler.calls.empty());
                continue;
            }
            EXPECT_NE(handler.current, firing) << "a transition creates a new object";
            // typeid on the dereferenced pointer gives the class of the object itself, not the
            // base class the pointer is declared with.
            EXPECT_EQ(std::type_index(typeid(*handler.current)), kindNamed(transition->next).type);
            // TransitioningWord with transitioningWordFinished is the one row of this sort: the
            // state changes without telling the handler.
            if (std::string(transition->callback).empty()) {
                EXPECT_TRUE(handler.calls.empty());
                continue;
            }
            ASSERT_EQ(handler.calls.size(), 1u);
            EXPECT_EQ(handler.calls[0].name, transition->callback);
            EXPECT_EQ(handler.calls[0].firedBy, firing);
            EXPECT_EQ(handler.calls[0].currentDuringCall, firing) << "the callback runs before the new state exists";
        }
    }
}

TEST(ZEQGameState, FlagsOfEachState)
{
    struct Case {
        const char* state;
        // An early end counts as finished too, so GameEndedEarly expects both of the last two
        // flags.
        bool displayingWord, gameFinished, gameEndedEarly;
    };
    const Case cases[] = {
        {"Initial", false, false, false},     {"CountdownRunning", false, false, false}, {"DisplayingWord", true, false, false},
        {"CorrectWord", false, false, false}, {"PassWord", false, false, false},         {"TransitioningWord", false, false, false},
        {"GameFinished", false, true, false}, {"GameEndedEarly", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Pointer state = kindNamed(c.state).make();
        EXPECT_EQ(state->isDisplayingWord(), c.displayingWord);
        EXPECT_EQ(state->isGameFinished(), c.gameFinished);
        EXPECT_EQ(state->didGameEndEarly(), c.gameEndedEarly);
    }
    EXPECT_NE(dynamic_cast<const ZEQGameStateGameFinished*>(kindNamed("GameEndedEarly").make().get()), nullptr);
    EXPECT_EQ(std::type_index(typeid(*ZEQGameState::initialState())), std::type_index(typeid(ZEQGameStateInitial)));
    // Both temporaries live until the comparison is done, so equal addresses could only mean one
    // shared object.
    EXPECT_NE(ZEQGameState::initialState(), ZEQGameState::initialState());
}

TEST(ZEQGameState, AnEventSentBackFromACallbackIsAnsweredByTheFiringState)
{
    RecordingHandler handler;
    handler.current = std::make_shared<const ZEQGameStateCountdownRunning>();
    Pointer answerFromInside;
    handler.duringCallback = [&](const std::string& name) {
        if (name != "countDownFinished")
            return;
        // The handler still holds the countdown state, which ignores a tilt.
        answerFromInside = handler.current->handleFaceDownForGameView(handler);
    };
    Pointer firing = handler.current;
    handler.send(&ZEQGameState::handleCountdownFinishedForGameView);

    EXPECT_EQ(answerFromInside, firing);
    // One call only: the tilt sent from inside triggered no callback of its own. The outer
    // transition still completes, as the next line shows.
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_TRUE(handler.current->isDisplayingWord());
}

TEST(ZEQGameState, ARoundWalksThroughCardsToTheEnd)
{
    RecordingHandler handler;
    handler.current = ZEQGameState::initialState();
    using E = Pointer (ZEQGameState::*)(ZEQGameStateHandler&) const;
    // Of these 16 events, 7 fire a callback, 2 change the state silently (the finished word
    // transitions) and 7 are ignored.
    const E script[] = {
        &ZEQGameState::handleFaceDownForGameView, // ignored before the countdown
        &ZEQGameState::handleForeheadForGameView,
        &ZEQGameState::handleGameFinishedForGameView, // a three-finger tap during the countdown does nothing
        &ZEQGameState::handleCountdownFinishedForGameView,
        &ZEQGameState::handleForeheadForGameView, // forehead while a card is shown: ignored
        &ZEQGameState::handleFaceDownForGameView,
        &ZEQGameState::handleFaceUpForGameView, // a second tilt while the result shows: ignored
        &ZEQGameState::handleForeheadForGameView,
        &ZEQGameState::handleForeheadForGameView, // the card is still dropping in: never drawn twice
        &ZEQGameState::handleTransitioningWordFinishedForGameView,
        &ZEQGameState::handleFaceUpForGameView,
        &ZEQGameState::handleForeheadForGameView,
        &ZEQGameState::handleTransitioningWordFinishedForGameView,
        &ZEQGameState::handleGameFinishedForGameView,
        &ZEQGameState::handleFaceDownForGameView, // nothing after the end
        &ZEQGameState::handleGameFinishedForGameView,
    };
    for (E event : script)
        handler.send(event);

    std::vector<std::string> names;
    for (const auto& call : handler.calls)
        names.push_back(call.name);
    // An ignored event that was wrongly accepted would add a name here or change the ones after
    // it.
    EXPECT_EQ(names, (std::vector<std::string>{"startCountDown", "countDownFinished", "correctWord", "nextWord", "passWord", "nextWord",
                                               "finishGame"}));
    EXPECT_TRUE(handler.current->isGameFinished());
    EXPECT_FALSE(handler.current->didGameEndEarly());
}
