import { PlaceholderPage } from "@/components/PlaceholderPage";

/** Stands in until the page is built. */
export default function TermsPage() {
  return <PlaceholderPage title="Terms of Service" />;
}
