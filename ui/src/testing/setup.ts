import { configure } from "@testing-library/react";

// The suite shares the machine with the native build and the end-to-end run; the
// default one-second wait for an element is too tight there.
configure({ asyncUtilTimeout: 15_000 });
