// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SoundPlayer.h"

namespace {
SoundPlayer *g_player = nullptr;
}

SoundPlayer &SoundPlayer::instance()
{
    // Used whenever no player is installed, so callers always get a player.
    static SilentSoundPlayer silent;
    return g_player ? *g_player : silent;
}

void SoundPlayer::setInstance(SoundPlayer *player)
{
    g_player = player;
}

void PlaySoundResource(int soundId)
{
    // Any other number is dropped before it reaches a player.
    if (soundId == 101 || soundId == 102 || soundId == 103)
        SoundPlayer::instance().play(soundId);
}

void PlaySoundResource(NotificationSound sound)
{
    PlaySoundResource(int(sound));
}
