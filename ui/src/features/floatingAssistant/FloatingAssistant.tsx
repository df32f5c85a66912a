/** Stands in until the floating assistant is built: the layout already places it. */
export default function FloatingAssistant() {
  return null;
}
