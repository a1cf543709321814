// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/signin/SignInRules.h"

#include "common/TextCodec.h"

InputWalk WalkInputs(const QList<PageInput> &inputs)
{
    InputWalk walk;
    // counted grows with every matching field, repeated ones included, so two password fields also
    // let a submit button be clicked.
    int counted = 0;
    for (int i = 0; i < inputs.size(); ++i) {
        const QString name = inputs.at(i).name.toLower();
        if (name == u"userid" || name == u"user" || name == u"username" || name == u"useruid") {
            ++counted;
            walk.fills.append({i, InputWalk::Value::Account});
        } else if (name == u"pass" || name == u"password" || name == u"passwd") {
            ++counted;
            walk.fills.append({i, InputWalk::Value::Password});
        }
        // Tested after the name on the same element; for user, submit, pass, submit the walk
        // passes over index 1 with one field counted and clicks index 3.
        if (inputs.at(i).type.toLower() == u"submit" && counted >= 2) {
            walk.submitIndex = i;
            break;
        }
    }
    return walk;
}

LoginFormCheck CheckLoginForm(const LoginForm &form)
{
    if (TrimSpaces(form.address).isEmpty())
        return LoginFormCheck::NoAddress;
    // An IP sign-in needs only the address; account and password are checked only with
    // accountLogin, and space-only text counts as empty.
    if (form.accountLogin && (TrimSpaces(form.account).isEmpty() || TrimSpaces(form.password).isEmpty()))
        return LoginFormCheck::NoAccount;
    return LoginFormCheck::Ready;
}

QString LoginFormMessage(LoginFormCheck check)
{
    switch (check) {
    case LoginFormCheck::NoAddress: return QStringLiteral("必须先设置登录网址！");
    case LoginFormCheck::NoAccount: return QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！");
    case LoginFormCheck::Ready: break;
    }
    // Ready breaks out of the switch and gets the empty string.
    return QString();
}
