#pragma once

#include "UIButton.h"
#include "UIGestureRecognizer.h"
#include "UIImageView.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum ZEQParentalGateReason : int {
    ZEQParentalGateReasonLinkout = 1,
};

// The one gate between a child and anything that leaves the application: before a web page
// opens, the user names the object shown in a picture. A screen that needs the gate sets its
// reason and the action to run, then pushes the shared gate; the gate pops itself after an answer
// or a dismissal and runs the action only once it has gone, and only after a right answer.
//
// From the first answer on, the gate ignores further answers and dismissals, so that it is popped
// once and the screen below stays; the verdict is the one made at that answer. Main thread only.
class ZEQParentalGateViewController : public ui::ViewController, public ui::TextFieldDelegate, public ui::GestureRecognizerDelegate {
public:
    struct Question {
        std::string image;
        std::vector<std::string> answers;
    };
    static constexpr const char* kStoryboardIdentifier = "ZEQParentalGateViewController";
    static constexpr double kVerdictSeconds = 0.5;

    ZEQParentalGateViewController();
    ~ZEQParentalGateViewController() override;

    // The one gate of the process, made from the main storyboard on first use.
    static std::shared_ptr<ZEQParentalGateViewController> shared();
    // Whether the screen is the gate `shared` made (none made yet: no screen is).
    static bool isSharedGate(const ui::ViewController& screen);
    // Tests: the next `shared` makes a new gate, as the next process would.
    static void forgetShared();
    // Registers the gate with the main storyboard and as the guard of every web link that leaves
    // the application.
    static void registerScreen();

    // Runs the action behind the shared gate: pushes the gate onto the navigation of `from`.
    static void guardAction(std::function<void()> action, ui::ViewController& from);
    // Opens the web page (http and https only) in the user's browser behind the shared gate.
    static void openURLBehindGate(const std::string& address, ui::ViewController& from);
    // Opens the web page in the user's browser. A page that does not open is logged with the
    // reason and told in an alert: when the desktop has no program for web pages, with its
    // address, for the user to open it elsewhere; an address that is not a web page's (refused
    // for safety) or none at all is not shown for opening. Answers whether it opened.
    static bool openWebPage(const std::string& address);

    void setReason(ZEQParentalGateReason reason) { m_reason = reason; }
    ZEQParentalGateReason reason() const { return m_reason; }
    void setCorrectAnswerHandler(std::function<void()> handler) { m_correctHandler = std::move(handler); }
    bool hasCorrectAnswerHandler() const { return static_cast<bool>(m_correctHandler); }

    const std::vector<Question>& questions() const { return m_questions; }
    long currentQuestion() const { return m_currentQuestion; }
    bool wasCancelled() const { return m_wasCancelled; }
    bool bannerDidFlash() const { return m_bannerDidFlash; }

    ui::View& contentView() { return *m_contentView; }
    ui::TextField& answerField() { return *m_answerField; }
    ui::ImageView& questionImage() { return *m_questionImage; }
    ui::View& bannerView() { return *m_bannerView; }
    ui::ImageView& bannerLabel() { return *m_bannerLabel; }
    ui::ImageView& bannerIcon() { return *m_bannerIcon; }
    ui::ImageView& blurredBackgroundView() { return *m_blurredBackgroundView; }
    ui::ImageView& unblurredBackgroundView() { return *m_unblurredBackgroundView; }
    ui::Button& closeButton() { return *m_closeButton; }

    // The typed answer names the current question's object: one of its words, in any case.
    bool isAnswerCorrect() const;
    bool textFieldShouldReturn(ui::TextField& textField) override;
    void xButtonTap(ui::Control& sender);
    void dismiss();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // A press inside the panel (to reach the answer field) is no dismissal.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

private:
    bool isTopScreen() const;
    void popAnimated();

    ZEQParentalGateReason m_reason = ZEQParentalGateReasonLinkout;
    std::function<void()> m_correctHandler;
    std::vector<Question> m_questions;
    long m_currentQuestion = 0;
    bool m_wasCancelled = false;
    bool m_bannerDidFlash = false;
    // Set by the first answer of an appearance, with its verdict.
    bool m_answered = false;
    bool m_verdict = false;

    std::shared_ptr<ui::ImageView> m_unblurredBackgroundView;
    std::shared_ptr<ui::ImageView> m_blurredBackgroundView;
    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::View> m_bannerView;
    std::shared_ptr<ui::ImageView> m_bannerLabel;
    std::shared_ptr<ui::ImageView> m_bannerIcon;
    std::shared_ptr<ui::ImageView> m_questionImage;
    std::shared_ptr<ui::TextField> m_answerField;
    std::shared_ptr<ui::Button> m_closeButton;
};
