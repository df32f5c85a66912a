import { PlaceholderPage } from "@/components/PlaceholderPage";

/** Stands in until the page is built. */
export default function CalculatorPage() {
  return <PlaceholderPage title={"Calculator"} />;
}
