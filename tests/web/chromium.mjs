// SPDX-License-Identifier: MIT
// Debian's headless Chromium, as the page's tests and measurements run it.
import { chromium } from 'playwright-core';

// Starts the browser given by CHROMIUM, or Debian's; never one downloaded.
export function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}
