// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The harvesting window's loader of detail pages: a page of the browser
// engine on the window's profile (its cookies, its cache), out of sight, that
// loads an address and hands over the document's markup once the page has
// loaded and its scripts have run, so that metadata a script inserts is read
// too.
#include "harvest/flow/HarvestReferences.h"

#include <QObject>

HarvestReferences::DetailLoader LoadDetailPage(QObject *owner);
